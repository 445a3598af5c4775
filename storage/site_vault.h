#pragma once
// The site vault: every site secret is stored as one encrypted binary value under
// "SOFTWARE\Quorvane\Authenticator\Sites". The password of a site value is
// MasterKey + BuiltInKey + MachineBinding; the master key itself is stored in the value "Key",
// encrypted under BuiltInKey + MachineBinding.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storage/crypto_service.h"
#include "storage/kv_registry.h"

namespace ketl {

inline constexpr std::string_view kAppKeyPath = "SOFTWARE\\Quorvane\\Authenticator";
inline constexpr std::string_view kSitesKeyPath = "SOFTWARE\\Quorvane\\Authenticator\\Sites";
inline constexpr std::string_view kMasterKeyValue = "Key";
// A "Key" that could not be decrypted is kept under this prefix and the first free number.
inline constexpr std::string_view kUnreadableKeyPrefix = "Key.unreadable-";
inline constexpr size_t kMasterKeySize = 64;

// The fixed text built into the program (47 bytes, no terminating zero).
extern const std::string_view BuiltInKey;

// SHA-1 of the login name: 20 raw bytes.
std::string MachineBinding(std::string_view loginName);

// What opening the vault found in "Key".
struct MasterKeyReport {
    bool Found = false;       // "Key" held a master key that decrypted
    bool Unreadable = false;  // "Key" held bytes that did not decrypt (other login name, damage)
    std::string KeptAs;       // the value that now holds those bytes; "" when they could not be kept
    bool Stored = false;      // the master key in use is the one in "Key", so sites may be written
};

// One stored site: its name and the encrypted bytes of its secret, as in the store.
struct StoredSite {
    std::string Name;
    std::string Secret;
};

// The binary values of the Sites key in enumeration order; values of other types are skipped.
// With createKey the Sites key is made when missing (as opening the vault does).
std::vector<StoredSite> LoadStoredSites(const RegRoot& root, bool createKey);
// True when a binary value of that name (case-insensitive) exists under Sites.
bool StoredSiteExists(const RegRoot& root, std::string_view name);
// True when the value is gone afterwards.
bool DeleteStoredSite(const RegRoot& root, std::string_view name);

// What to tell the user about a master key that did not open; "" when all is well.
std::string MasterKeyNotice(const MasterKeyReport& report);

class TSiteVault {
public:
    // Reads the master key from "Key" or makes a new one (all in one store transaction, so two
    // processes starting at once end up with one key). A "Key" that does not decrypt is never
    // overwritten before its bytes are kept beside it; see KeyReport(). Throws EStoreError when
    // the store cannot be read and EPlatformError when no random bytes can be had.
    TSiteVault(RegRoot root, std::string_view loginName);
    ~TSiteVault();
    TSiteVault(const TSiteVault&) = delete;
    TSiteVault& operator=(const TSiteVault&) = delete;

    const MasterKeyReport& KeyReport() const { return report_; }
    // How many kept keys ("Key.unreadable-N") open for this user and are tried for sites the
    // current master key does not open.
    size_t KeptKeyCount() const { return keptPasswords_.size(); }
    const RegRoot& Root() const { return root_; }

    // LoadStoredSites with the Sites key created when missing.
    std::vector<StoredSite> LoadSites() const { return LoadStoredSites(root_, true); }

    // The bytes to store for a secret text (encrypted exactly as given).
    std::string EncryptSecret(std::string_view secretText) const;
    // Writes (or replaces) the value `name` under Sites. False when it was not written, also
    // when the master key in use could not be stored, since such a site could never be read back.
    bool WriteSite(std::string_view name, std::string_view secretBytes) const;
    bool DeleteSite(std::string_view name) const { return DeleteStoredSite(root_, name); }

    // The secret text of stored bytes; the caller wipes it (WipeString, 3 passes) once used.
    // Bytes that the current master key does not open are tried under each kept key that opens
    // for this user, so sites stored before a key change keep their codes. Throws EPlatformError
    // when no key opens them, also when there are none or when they decrypt to something that is
    // not one line of printable text.
    std::string RevealSecret(std::string_view secretBytes) const;

private:
    void OpenMasterKey();
    void OpenKeptKeys(TKvRegistry& reg, const std::string& keyPassword);
    void WipeSecrets();
    std::string KeyPassword() const;  // the caller wipes it
    std::string KeepUnreadableKey(TKvRegistry& reg, std::string_view bytes, uint32_t regType) const;

    RegRoot root_;
    std::string binding_;
    std::string masterKey_;
    // MasterKey + BuiltInKey + MachineBinding. It holds nothing the vault does not hold anyway
    // for its whole life, so it is built once rather than for every site at every refresh.
    std::string sitePassword_;
    // The site passwords of the kept keys that open for this user, made once when the vault
    // opens and wiped with it.
    std::vector<std::string> keptPasswords_;
    // Which password opened which stored bytes (0 = the current key, n = keptPasswords_[n - 1],
    // kNoPassword = none): a refresh decrypts each site once, as without kept keys. Only used
    // when there are kept keys.
    static constexpr size_t kNoPassword = static_cast<size_t>(-1);
    mutable std::map<std::string, size_t, std::less<>> openedBy_;
    MasterKeyReport report_;
};

}  // namespace ketl
