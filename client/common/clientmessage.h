#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Messages are fixed records of 32-bit words copied at every hop. Values that are
// pointers or window handles do not fit a 32-bit word on 64-bit Linux, so they travel
// in side slots named after the word they stand for; the word itself stays 0.
template <int N>
struct MessageWords
{
    static constexpr int kWords = N;
    static constexpr int kTextOffset = 56;   // byte offset of the text and payload area
    static constexpr int kTextEnd = 568;     // first byte past the area (words 14 to 141)
    static constexpr int kPointerSlots = 4;

    int32_t w[N];

    struct PointerSlot
    {
        int32_t word;  // -1 when unused
        intptr_t value;
    } ptr[kPointerSlots];

    MessageWords() { Clear(); }

    void Clear()
    {
        std::memset(w, 0, sizeof w);
        for (auto& slot : ptr) {
            slot.word = -1;
            slot.value = 0;
        }
    }

    char* Bytes() { return reinterpret_cast<char*>(w); }
    const char* Bytes() const { return reinterpret_cast<const char*>(w); }

    // Pointer-sized value standing for word `word`. Returns false when every slot is taken.
    bool SetPointer(int word, intptr_t value)
    {
        for (auto& slot : ptr) {
            if (slot.word == word || slot.word == -1) {
                slot.word = word;
                slot.value = value;
                return true;
            }
        }
        return false;
    }
    bool SetPointer(int word, const void* p) { return SetPointer(word, reinterpret_cast<intptr_t>(p)); }
    intptr_t Pointer(int word) const
    {
        for (const auto& slot : ptr) {
            if (slot.word == word)
                return slot.value;
        }
        return 0;
    }
    template <typename T>
    T* PointerAs(int word) const { return reinterpret_cast<T*>(Pointer(word)); }

    // Copies a zero-terminated text into the area at byteOffset. A text that does not
    // fit with its terminating zero before the area's end is refused; nothing is written.
    bool SetText(int byteOffset, const char* text)
    {
        if (byteOffset < kTextOffset || byteOffset >= kTextEnd)
            return false;
        const size_t capacity = size_t(kTextEnd - byteOffset);
        const size_t len = text ? std::strlen(text) : 0;
        if (len + 1 > capacity)
            return false;
        std::memset(Bytes() + byteOffset, 0, capacity);
        if (len)
            std::memcpy(Bytes() + byteOffset, text, len);
        return true;
    }
    // The text at byteOffset; never reads past the area even without a terminating zero.
    size_t TextLength(int byteOffset) const
    {
        if (byteOffset < kTextOffset || byteOffset >= kTextEnd)
            return 0;
        const char* p = Bytes() + byteOffset;
        const void* z = std::memchr(p, 0, size_t(kTextEnd - byteOffset));
        return z ? size_t(static_cast<const char*>(z) - p) : size_t(kTextEnd - byteOffset);
    }
    const char* Text(int byteOffset) const { return Bytes() + byteOffset; }

    bool SetPayload(int byteOffset, const void* data, size_t size)
    {
        if (byteOffset < kTextOffset || byteOffset >= kTextEnd || size > size_t(kTextEnd - byteOffset))
            return false;
        std::memcpy(Bytes() + byteOffset, data, size);
        return true;
    }
};

// Word 1 of a message.
enum MessageKind : int32_t { kKindRequest = 0, kKindAnswer = 1, kKindNotify = 2 };

// The library's request, answer and notification record: 143 words (572 bytes).
struct ClientMessage : MessageWords<143>
{
    int32_t Code() const { return w[0]; }
    int32_t Kind() const { return w[1]; }
    int32_t Id() const { return w[2]; }
    int32_t Result() const { return w[3]; }
};

static_assert(sizeof(ClientMessage::w) == 572, "ClientMessage words are 572 bytes");
static_assert(offsetof(ClientMessage, w) == 0, "words come first");
