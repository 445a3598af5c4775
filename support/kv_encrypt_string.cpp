/*
 * Implements the scrambler declared in its header and the "Encr:" helpers built on it.
 * BuildAlphabet turns the key into a permutation of the byte range, kept both as alphabet_ (the
 * order) and position_ (each byte's 1-based place in it), and the setters of key and range rebuild
 * through it. EncryptBuffer and DecryptBuffer map in-range bytes through that permutation with a
 * running offset that grows by the shift after each byte, so both sides need the same key, range
 * and shift. SetASCIIString and SetEncryptedString each store one text and derive the other.
 */
#include "support/kv_encrypt_string.h"

#include "storage/crypto_service.h"

namespace ketl {

TKvEncryptString::TKvEncryptString() {
    // With key 0 the pick index n stays 0, so each step takes the first byte left in the pool and
    // the alphabet is the range in ascending order.
    SetEncryptionKey(0);
}

TKvEncryptString::~TKvEncryptString() {
    WipeString(ascii_, 3);
    WipeString(encrypted_, 3);
}

void TKvEncryptString::BuildAlphabet(int32_t key) {
    const int64_t k = key < 0 ? -static_cast<int64_t>(key) : key;
    // The rebuild happens only when the key's absolute value or the range changed; the shift does
    // not enter the alphabet, so a call from SetShift alone returns here once an alphabet exists.
    if (k == builtKey_ && !alphabet_.empty() && lo_ == builtLo_ && hi_ == builtHi_) return;

    std::string pool;
    for (unsigned c = lo_; c <= hi_; ++c) pool.push_back(static_cast<char>(c));
    alphabet_.clear();
    position_.fill(0);
    const unsigned width = Width();
    int64_t n = 0;
    for (unsigned step = 0; step < width; ++step) {
        // n = |n + k| in 32 bits; within the supported keys the sum never wraps.
        const auto sum = static_cast<int32_t>(static_cast<uint32_t>(n + k));
        n = sum < 0 ? -static_cast<int64_t>(sum) : sum;
        // Each step takes the byte at n mod the pool size and removes it, so after Width steps
        // every byte of the range appears once. Example with the range "abc" and key 2: n=2 takes
        // 'c', n=4 mod 2 takes 'a', n=6 mod 1 takes 'b', giving "cab".
        const size_t i = static_cast<size_t>(n % static_cast<int64_t>(pool.size()));
        const auto c = static_cast<unsigned char>(pool[i]);
        alphabet_.push_back(static_cast<char>(c));
        // Places are stored 1-based so that 0 marks a byte outside the alphabet; DecryptBuffer
        // subtracts the 1 again.
        position_[c] = static_cast<uint16_t>(alphabet_.size());
        pool.erase(i, 1);
    }
    builtKey_ = k;
    builtLo_ = lo_;
    builtHi_ = hi_;
    key_ = static_cast<int32_t>(k);
    // With a nonzero key the held plain text is encrypted again under the new alphabet; with key 0
    // EncryptedString keeps its previous value.
    if (k != 0) SetASCIIString(ascii_);
}

void TKvEncryptString::SetEncryptionKey(int32_t key) {
    if (locked_) return;
    BuildAlphabet(key);
}

void TKvEncryptString::SetLoChar(uint8_t value) {
    if (locked_) return;
    if (value > hi_) hi_ = value;
    lo_ = value;
    BuildAlphabet(key_);
}

void TKvEncryptString::SetHiChar(uint8_t value) {
    if (locked_) return;
    if (value < lo_) lo_ = value;
    hi_ = value;
    BuildAlphabet(key_);
}

void TKvEncryptString::SetShift(uint32_t value) {
    if (locked_) return;
    shift_ = value;
    BuildAlphabet(key_);
}

bool TKvEncryptString::EncryptBuffer(const char* source, char* destination, size_t length) {
    if (alphabet_.empty()) BuildAlphabet(0);
    const unsigned width = Width();
    uint32_t s = shift_ & 0x7FFF;
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(source[i]);
        if (b >= lo_ && b <= hi_) {
            // Example with range 32..126 (width 95), key 0 (identity alphabet) and shift 5: the
            // first offset is 5, so 'A' (65) maps to index (5 + 33) % 95 = 38, byte 70 'F'; the
            // next byte uses offset 10.
            destination[i] = alphabet_[((s % width) + (b - lo_)) % width];
        } else {
            destination[i] = static_cast<char>(b);
        }
        // The first offset is masked to 15 bits, later ones are kept below 32768 by the modulo;
        // DecryptBuffer advances identically, so byte i sees the same offset in both directions.
        s = static_cast<uint32_t>((uint64_t{shift_} + s) % 32768);
    }
    return true;
}

bool TKvEncryptString::DecryptBuffer(const char* source, char* destination, size_t length) {
    if (alphabet_.empty()) BuildAlphabet(0);
    const unsigned width = Width();
    uint32_t s = shift_ & 0x7FFF;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(source[i]);
        if (c >= lo_ && c <= hi_) {
            // Adding 2 * width keeps the unsigned difference from going below zero, since both
            // position - 1 and s % width are below width; the result undoes the index computed in
            // EncryptBuffer.
            const unsigned index = (position_[c] - 1 - (s % width) + 2 * width) % width;
            destination[i] = static_cast<char>(lo_ + index);
        } else {
            destination[i] = static_cast<char>(c);
        }
        s = static_cast<uint32_t>((uint64_t{shift_} + s) % 32768);
    }
    return true;
}

void TKvEncryptString::SetASCIIString(std::string_view text) {
    if (!busy_) {
        busy_ = true;
        std::string work(text);
        std::string out(work.size(), '\0');
        EncryptBuffer(work.data(), out.data(), work.size());
        // The plain-text working copy is wiped before it leaves scope; after the swap, out holds
        // the previous encrypted text, which is wiped as well.
        WipeString(work, 3);
        encrypted_.swap(out);
        WipeString(out, 3);
        busy_ = false;
    }
    std::string copy(text);  // text may point into ascii_ itself
    WipeString(ascii_, 3);
    ascii_.swap(copy);
}

void TKvEncryptString::SetEncryptedString(std::string_view text) {
    if (!busy_) {
        busy_ = true;
        std::string out(text.size(), '\0');
        DecryptBuffer(text.data(), out.data(), text.size());
        WipeString(ascii_, 3);
        ascii_.swap(out);
        busy_ = false;
    }
    encrypted_.assign(text);
}

std::string ScrambleValue(std::string_view value, int32_t key, uint32_t shift) {
    // substr clamps its count, so a text shorter than the prefix compares unequal instead of
    // throwing.
    if (value.substr(0, kScrambledPrefix.size()) == kScrambledPrefix) return std::string(value);
    TKvEncryptString scrambler;
    // Each setter rebuilds with the settings held so far; only the final state matters, and
    // UnscrambleValue repeats the same settings in the same order to invert the result.
    scrambler.SetLoChar(32);
    scrambler.SetHiChar(254);
    scrambler.SetEncryptionKey(key);
    scrambler.SetShift(shift);
    scrambler.SetASCIIString(value);
    return std::string(kScrambledPrefix) + scrambler.EncryptedString();
}

std::string UnscrambleValue(std::string_view stored, int32_t key, uint32_t shift) {
    if (stored.substr(0, kScrambledPrefix.size()) != kScrambledPrefix) return std::string(stored);
    TKvEncryptString scrambler;
    scrambler.SetLoChar(32);
    scrambler.SetHiChar(254);
    scrambler.SetEncryptionKey(key);
    scrambler.SetShift(shift);
    // Only the part after the prefix is decrypted; the prefix never enters the scrambler.
    scrambler.SetEncryptedString(stored.substr(kScrambledPrefix.size()));
    return scrambler.ASCIIString();
}

}  // namespace ketl
