#pragma once
// A keyed substitution over a range of byte values, with a running offset so that the same
// byte scrambles differently at different positions. It is no cipher: it keeps readable values
// (the updater's server user name and password) from standing in plain text where they are
// kept. Bytes outside the range pass unchanged.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ketl {

class TKvEncryptString {
public:
    TKvEncryptString();
    ~TKvEncryptString();  // wipes both texts
    TKvEncryptString(const TKvEncryptString&) = delete;
    TKvEncryptString& operator=(const TKvEncryptString&) = delete;

    // Stored as its absolute value. Supported while (HiChar - LoChar + 1) * |key| < 2^31;
    // -2^31 is not supported.
    int32_t EncryptionKey() const { return key_; }
    void SetEncryptionKey(int32_t key);

    const std::string& ASCIIString() const { return ascii_; }
    void SetASCIIString(std::string_view text);  // recomputes EncryptedString
    const std::string& EncryptedString() const { return encrypted_; }
    void SetEncryptedString(std::string_view text);  // recomputes ASCIIString

    uint8_t LoChar() const { return lo_; }
    void SetLoChar(uint8_t value);  // raises HiChar to it when above
    uint8_t HiChar() const { return hi_; }
    void SetHiChar(uint8_t value);  // lowers LoChar to it when below
    uint32_t Shift() const { return shift_; }
    void SetShift(uint32_t value);

    // While set, changes of the key, the range and the shift are ignored.
    bool Locked() const { return locked_; }
    void SetLocked(bool value) { locked_ = value; }

    // Transform length bytes from source into destination (which may be the same memory).
    bool EncryptBuffer(const char* source, char* destination, size_t length);
    bool DecryptBuffer(const char* source, char* destination, size_t length);

    // The permutation of LoChar..HiChar the key gives (for tests).
    const std::string& Alphabet() const { return alphabet_; }

private:
    void BuildAlphabet(int32_t key);
    unsigned Width() const { return static_cast<unsigned>(hi_) - lo_ + 1; }

    int32_t key_ = 0;
    std::string ascii_;
    std::string encrypted_;
    uint8_t lo_ = 32;
    uint8_t hi_ = 126;
    uint32_t shift_ = 0;
    bool locked_ = false;

    std::string alphabet_;
    std::array<uint16_t, 256> position_{};
    int64_t builtKey_ = -1;
    int builtLo_ = -1;
    int builtHi_ = -1;
    bool busy_ = false;
};

// The "Encr:" convention for values kept scrambled: range 32..254 with the given key and
// shift (set after the key), a fresh scrambler for each conversion.
inline constexpr std::string_view kScrambledPrefix = "Encr:";
// A value that already begins with "Encr:" (case-sensitive) is returned as it is; any other is
// scrambled and returned behind the prefix.
std::string ScrambleValue(std::string_view value, int32_t key, uint32_t shift);
// A value behind "Encr:" unscrambled; any other value as it is.
std::string UnscrambleValue(std::string_view stored, int32_t key, uint32_t shift);

}  // namespace ketl
