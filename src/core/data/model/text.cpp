#include "data/model/text.h"

#include <QByteArray>
#include <new>

namespace veyra {

Text::Text(QStringView s) {
    const QByteArray utf8 = s.toUtf8();
    assign(utf8.constData(), std::size_t(utf8.size()));
}

void Text::assign(const char* s, std::size_t n) {
    static_assert(sizeof(std::uintptr_t) == 8);
    if (n == 0) {
        bits_ = 0;
    } else if (n <= 7) {
        bits_ = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(&bits_);
        bytes[0] = static_cast<unsigned char>((n << 1) | 1);
        std::memcpy(bytes + 1, s, n);
    } else {
        if (n >= inArena) throw std::length_error("text too long");
        auto* b = static_cast<Block*>(::operator new(sizeof(Block) + n));
        new (&b->refs) std::atomic<std::uint32_t>(1);
        b->size = static_cast<std::uint32_t>(n);
        std::memcpy(reinterpret_cast<char*>(b + 1), s, n);
        bits_ = reinterpret_cast<std::uintptr_t>(b);
    }
}

// A chunk starts with the count of its live texts (plus one while an arena fills it); each
// text in it is preceded by its distance from the chunk's start, so any alignment will do.
namespace {

constexpr std::size_t chunkSize = 256 * 1024;
using Live = std::atomic<std::uint32_t>;

void dropChunk(char* chunk) noexcept {
    auto* live = reinterpret_cast<Live*>(chunk);
    if (live->fetch_sub(1, std::memory_order_acq_rel) == 1) {
        live->~Live();
        ::operator delete(chunk);
    }
}

} // namespace

void Text::dispose(Block* b) noexcept {
    if (!(b->size & inArena)) {
        ::operator delete(b);
        return;
    }
    std::uint32_t offset;
    std::memcpy(&offset, reinterpret_cast<const char*>(b) - sizeof offset, sizeof offset);
    dropChunk(reinterpret_cast<char*>(b) - offset);
}

Text TextArena::make(std::string_view s) {
    static_assert(alignof(Text::Block) == 4 && sizeof(Live) == 4);
    const std::size_t n = s.size();
    // Offset, block header and bytes, rounded to the block's alignment.
    const std::size_t need = (sizeof(std::uint32_t) + sizeof(Text::Block) + n + 3) & ~std::size_t(3);
    if (n <= 7 || need > chunkSize / 8) return Text(s);
    if (!chunk_ || used_ + need > chunkSize) {
        if (chunk_) dropChunk(chunk_);
        chunk_ = static_cast<char*>(::operator new(chunkSize));
        new (chunk_) Live(1); // the arena's own hold
        used_ = sizeof(Live);
    }
    const auto offset = static_cast<std::uint32_t>(used_ + sizeof(std::uint32_t));
    std::memcpy(chunk_ + used_, &offset, sizeof offset);
    auto* b = reinterpret_cast<Text::Block*>(chunk_ + offset);
    new (&b->refs) std::atomic<std::uint32_t>(1);
    b->size = static_cast<std::uint32_t>(n) | Text::inArena;
    std::memcpy(reinterpret_cast<char*>(b + 1), s.data(), n);
    used_ += need;
    reinterpret_cast<Live*>(chunk_)->fetch_add(1, std::memory_order_relaxed);
    Text t;
    t.bits_ = reinterpret_cast<std::uintptr_t>(b);
    return t;
}

TextArena::~TextArena() {
    if (chunk_) dropChunk(chunk_);
}

} // namespace veyra
