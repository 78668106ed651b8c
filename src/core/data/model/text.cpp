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
        if (n > UINT32_MAX) throw std::length_error("text too long");
        auto* b = static_cast<Block*>(::operator new(sizeof(Block) + n));
        new (&b->refs) std::atomic<std::uint32_t>(1);
        b->size = static_cast<std::uint32_t>(n);
        std::memcpy(reinterpret_cast<char*>(b + 1), s, n);
        bits_ = reinterpret_cast<std::uintptr_t>(b);
    }
}

} // namespace veyra
