#pragma once

#include <QHashFunctions>
#include <QString>
#include <atomic>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace veyra {

// An immutable UTF-8 string of the model, one pointer wide. Texts of up to 7 bytes live
// inside the value; longer ones share one reference-counted block, so copying a record
// never copies its texts. A snapshot holds hundreds of thousands of short texts, and
// QString's UTF-16 block plus header would more than double their size in memory.
class Text {
public:
    Text() noexcept = default;
    Text(const char* s) : Text(std::string_view(s ? s : "")) {}
    Text(std::string_view s) { assign(s.data(), s.size()); }
    Text(const std::string& s) : Text(std::string_view(s)) {}
    Text(const QString& s) : Text(QStringView(s)) {}
    Text(QStringView s);
    Text(const Text& o) noexcept : bits_(o.bits_) {
        if (Block* b = o.block()) b->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Text(Text&& o) noexcept : bits_(o.bits_) { o.bits_ = 0; }
    Text& operator=(const Text& o) noexcept {
        Text(o).swap(*this);
        return *this;
    }
    Text& operator=(Text&& o) noexcept {
        Text(std::move(o)).swap(*this);
        return *this;
    }
    ~Text() { release(); }

    void swap(Text& o) noexcept { std::swap(bits_, o.bits_); }

    std::size_t size() const noexcept {
        if (bits_ & 1) return (bits_ & 0xff) >> 1;
        const Block* b = block();
        return b ? b->size & ~inArena : 0;
    }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept {
        if (bits_ & 1) return reinterpret_cast<const char*>(&bits_) + 1;
        const Block* b = block();
        return b ? reinterpret_cast<const char*>(b + 1) : "";
    }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string toStdString() const { return std::string(view()); }
    QString toQString() const { return QString::fromUtf8(data(), qsizetype(size())); }
    // Whether two texts share one block (test aid for the sharing of records).
    bool sharesWith(const Text& o) const noexcept { return bits_ == o.bits_ && block() != nullptr; }

    friend bool operator==(const Text& a, const Text& b) noexcept {
        return a.bits_ == b.bits_ || a.view() == b.view();
    }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const Text& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }

private:
    friend class TextArena;
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size; // the top bit marks a block inside a TextArena chunk
    };
    static constexpr std::uint32_t inArena = 0x80000000u;
    static_assert(std::endian::native == std::endian::little, "inline texts keep their tag in byte 0");

    friend class MaybeText;
    static constexpr std::uintptr_t absent = 2; // MaybeText's "no text"; reads as empty here
    Block* block() const noexcept { return (bits_ & 3) ? nullptr : reinterpret_cast<Block*>(bits_); }
    void assign(const char* s, std::size_t n);
    static void dispose(Block* b) noexcept;
    void release() noexcept {
        if (Block* b = block(); b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) dispose(b);
    }

    // 0: empty; low bit set: inline, length in bits 1-7 of byte 0, bytes in 1-7; 2: absent
    // (only inside a MaybeText); otherwise a pointer to a Block followed by the bytes.
    std::uintptr_t bits_ = 0;
};

// Makes the long texts of one large reading side by side in shared chunks: a separate heap
// block per text would cost its allocator header and rounding, about a tenth of a stored
// snapshot. A chunk goes back to the heap when its last text goes (texts outlive the arena).
// One arena is used by one thread at a time; its texts are like any other Text.
class TextArena {
public:
    TextArena() = default;
    ~TextArena();
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    Text make(std::string_view s);

private:
    char* chunk_ = nullptr;
    std::size_t used_ = 0;
};

// An optional text in one word, read like std::optional<Text>: records keep several per review,
// and std::optional would double each of them.
class MaybeText {
public:
    MaybeText() noexcept { t_.bits_ = Text::absent; }
    MaybeText(std::nullopt_t) noexcept : MaybeText() {}
    // From anything a Text is made of, or an optional of it, as std::optional<Text> is.
    template <class U>
    requires(std::is_convertible_v<U&&, Text> && !std::is_same_v<std::remove_cvref_t<U>, MaybeText>)
        MaybeText(U&& u)
        : t_(std::forward<U>(u)) {}
    template <class U>
    requires std::is_convertible_v<const U&, Text> MaybeText(const std::optional<U>& o) : MaybeText() {
        if (o) t_ = Text(*o);
    }
    MaybeText(std::optional<Text>&& o) noexcept : MaybeText() {
        if (o) t_ = std::move(*o);
    }
    MaybeText(const MaybeText&) noexcept = default;
    MaybeText(MaybeText&& o) noexcept : t_(std::move(o.t_)) { o.t_.bits_ = Text::absent; }
    MaybeText& operator=(const MaybeText&) noexcept = default;
    MaybeText& operator=(MaybeText&& o) noexcept {
        MaybeText(std::move(o)).t_.swap(t_);
        return *this;
    }
    MaybeText& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }

    bool has_value() const noexcept { return t_.bits_ != Text::absent; }
    explicit operator bool() const noexcept { return has_value(); }
    const Text& operator*() const noexcept { return t_; }
    const Text* operator->() const noexcept { return &t_; }
    const Text& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return t_;
    }
    Text value_or(Text other) const { return has_value() ? t_ : std::move(other); }
    void reset() noexcept { MaybeText().t_.swap(t_); }

    friend bool operator==(const MaybeText& a, const MaybeText& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || a.t_ == b.t_);
    }
    friend bool operator==(const MaybeText& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const MaybeText& a, const Text& b) noexcept { return a.has_value() && a.t_ == b; }

private:
    Text t_;
};

inline std::size_t qHash(const Text& t, std::size_t seed = 0) noexcept {
    return qHashBits(t.data(), t.size(), seed);
}

} // namespace veyra

template <> struct std::hash<veyra::Text> {
    std::size_t operator()(const veyra::Text& t) const noexcept {
        return std::hash<std::string_view>{}(t.view());
    }
};
