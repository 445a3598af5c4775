#include "storage/site_vault.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "storage/kv_registry_calls.h"

namespace ketl {

const std::string_view BuiltInKey = "Lindenhall Keyring 3.7 - 1996 amber lanterns 04";

std::string MachineBinding(std::string_view loginName) { return Sha1Digest(loginName); }

std::vector<StoredSite> LoadStoredSites(const RegRoot& root, bool createKey) {
    std::vector<StoredSite> sites;
    if (!root.Store) return sites;
    TKvRegistry reg(root.Store);
    reg.SetRootKey(root);
    if (!reg.OpenKey(kSitesKeyPath, createKey)) return sites;
    // One consistent view, even while another process adds or removes sites.
    TStoreTransaction txn(*root.Store, false);
    std::vector<std::string> names;
    reg.GetValueNames(names);
    for (auto& name : names) {
        if (reg.GetDataType(name) != RegDataType::Binary) continue;
        std::string secret = reg.ReadRawData(name);
        sites.push_back({std::move(name), std::move(secret)});
    }
    txn.Commit();
    return sites;
}

bool StoredSiteExists(const RegRoot& root, std::string_view name) {
    if (!root.Store) return false;
    TKvRegistry reg(root.Store);
    reg.SetRootKey(root);
    return reg.OpenKey(kSitesKeyPath, false) && reg.GetDataType(name) == RegDataType::Binary;
}

bool DeleteStoredSite(const RegRoot& root, std::string_view name) {
    return DeleteRegValue(root, kSitesKeyPath, name);
}

std::string MasterKeyNotice(const MasterKeyReport& report) {
    if (!report.Unreadable) {
        return report.Stored ? "" : "The master key could not be stored; sites cannot be added.";
    }
    if (report.KeptAs.empty()) {
        return "The master key in the store could not be read (the login name changed or the data "
               "is damaged), and it could not be kept aside, so it was left as it is; sites cannot "
               "be added.";
    }
    return "The master key in the store could not be read (the login name changed or the data is "
           "damaged). Its bytes were kept in the value \"" + report.KeptAs +
           "\" and a new master key was made; sites stored under the old key show \"Error\".";
}

TSiteVault::TSiteVault(RegRoot root, std::string_view loginName)
    : root_(std::move(root)), binding_(MachineBinding(loginName)) {
    if (!root_.Store) throw EStoreError("no store");
    try {
        OpenMasterKey();
        sitePassword_.reserve(masterKey_.size() + BuiltInKey.size() + binding_.size());
        sitePassword_.append(masterKey_).append(BuiltInKey).append(binding_);
    } catch (...) {
        // No destructor runs for a vault that was never made (the commit of a new key can fail
        // after the key exists): wipe here.
        WipeSecrets();
        throw;
    }
}

TSiteVault::~TSiteVault() { WipeSecrets(); }

void TSiteVault::WipeSecrets() {
    for (auto& password : keptPasswords_) WipeString(password, 3);
    keptPasswords_.clear();
    openedBy_.clear();
    WipeString(sitePassword_, 3);
    WipeString(masterKey_, 3);
    WipeString(binding_, 3);
}

std::string TSiteVault::KeyPassword() const {
    std::string password;
    password.reserve(BuiltInKey.size() + binding_.size());
    password.append(BuiltInKey).append(binding_);
    return password;
}

void TSiteVault::OpenMasterKey() {
    // The write lock is held from the read of "Key" to the write of a new one: a second process
    // starting at the same time waits here and then finds the key this one made.
    TStoreTransaction txn(*root_.Store);
    TKvRegistry reg(root_.Store);
    reg.SetRootKey(root_);
    std::string blob;
    uint32_t blobType = REG_NONE;
    if (reg.OpenKey(kAppKeyPath, false) && reg.ValueExists(kMasterKeyValue)) {
        blob = reg.ReadRawData(kMasterKeyValue, &blobType);
    }
    std::string keyPassword = KeyPassword();
    WipeOnExit wipePassword(keyPassword);
    if (!blob.empty()) {
        try {
            masterKey_ = VaultDecrypt(blob, keyPassword);
        } catch (const EPlatformError&) {
            masterKey_.clear();
        }
        // A wrong password now and then passes the padding check and yields bytes of another
        // length; those are no key either.
        if (masterKey_.size() != kMasterKeySize || blobType != REG_BINARY) {
            WipeString(masterKey_, 3);
            report_.Unreadable = true;
        }
    }
    if (!masterKey_.empty()) {
        report_.Found = true;
        report_.Stored = true;
    } else {
        masterKey_ = RandomBytes(kMasterKeySize);
        const std::string sealed = VaultEncrypt(masterKey_, keyPassword);
        // An unreadable key is the only way back to the sites stored under it: it is kept
        // first, and replaced only once it has been kept.
        if (report_.Unreadable) report_.KeptAs = KeepUnreadableKey(reg, blob, blobType);
        if (!report_.Unreadable || !report_.KeptAs.empty()) {
            report_.Stored = WriteRegBinary(root_, kAppKeyPath, kMasterKeyValue, sealed);
        }
    }
    OpenKeptKeys(reg, keyPassword);
    txn.Commit();
}

void TSiteVault::OpenKeptKeys(TKvRegistry& reg, const std::string& keyPassword) {
    if (!reg.HasCurrentKey() && !reg.OpenKey(kAppKeyPath, false)) return;
    std::vector<std::string> names;
    reg.GetValueNames(names);
    for (const auto& name : names) {
        if (!name.starts_with(kUnreadableKeyPrefix)) continue;
        std::string key;
        try {
            key = VaultDecrypt(reg.ReadRawData(name), keyPassword);
        } catch (const std::exception&) {
            continue;  // another user's key, or damaged: it stays kept for whoever it opens for
        }
        WipeOnExit wipeKey(key);
        if (key.size() != kMasterKeySize || key == masterKey_) continue;
        std::string password;
        password.reserve(key.size() + BuiltInKey.size() + binding_.size());
        password.append(key).append(BuiltInKey).append(binding_);
        keptPasswords_.push_back(std::move(password));
    }
}

std::string TSiteVault::KeepUnreadableKey(TKvRegistry& reg, std::string_view bytes, uint32_t regType) const {
    if (!reg.HasCurrentKey()) return {};
    for (int n = 1; n < 1000000; ++n) {
        std::string name = std::string(kUnreadableKeyPrefix) + std::to_string(n);
        if (reg.ValueExists(name)) continue;
        try {
            reg.WriteRawData(name, regType, bytes);
        } catch (const ERegistryException&) {
            return {};
        }
        return name;
    }
    return {};
}

std::string TSiteVault::EncryptSecret(std::string_view secretText) const {
    return VaultEncrypt(secretText, sitePassword_);
}

bool TSiteVault::WriteSite(std::string_view name, std::string_view secretBytes) const {
    if (!report_.Stored) return false;
    return WriteRegBinary(root_, kSitesKeyPath, name, secretBytes);
}

namespace {

// The secret text of bytes under one password, or nullopt when they do not decrypt under it.
std::optional<std::string> RevealWith(std::string_view secretBytes, const std::string& password) {
    std::string secret;
    try {
        secret = VaultDecrypt(secretBytes, password);
    } catch (const EPlatformError&) {
        return std::nullopt;
    }
    // Under another key the padding check passes about once in 256 tries and hands back
    // garbage, which would show a code that looks real. A stored secret is text someone typed or
    // pasted into one line, so a byte outside printable ASCII means the bytes did not decrypt.
    const bool typedText = std::all_of(secret.begin(), secret.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (!typedText) {
        WipeString(secret, 3);
        return std::nullopt;
    }
    return secret;
}

// Far more than any list of sites; past it the memory starts over rather than grow.
constexpr size_t kMaxRemembered = 4096;

}  // namespace

std::string TSiteVault::RevealSecret(std::string_view secretBytes) const {
    // Decrypting no bytes "succeeds" with no text; a stored site always has a cipher block.
    if (secretBytes.empty()) throw EPlatformError(kNteBadData);
    if (keptPasswords_.empty()) {
        if (auto secret = RevealWith(secretBytes, sitePassword_)) return std::move(*secret);
        throw EPlatformError(kNteBadData);
    }
    const auto password = [this](size_t n) -> const std::string& {
        return n == 0 ? sitePassword_ : keptPasswords_[n - 1];
    };
    // The same bytes always open under the same password for the life of the vault.
    if (const auto known = openedBy_.find(secretBytes); known != openedBy_.end()) {
        if (known->second != kNoPassword) {
            if (auto secret = RevealWith(secretBytes, password(known->second))) return std::move(*secret);
        }
        throw EPlatformError(kNteBadData);
    }
    if (openedBy_.size() >= kMaxRemembered) openedBy_.clear();
    for (size_t n = 0; n <= keptPasswords_.size(); ++n) {
        if (auto secret = RevealWith(secretBytes, password(n))) {
            openedBy_.emplace(std::string(secretBytes), n);
            return std::move(*secret);
        }
    }
    openedBy_.emplace(std::string(secretBytes), kNoPassword);
    throw EPlatformError(kNteBadData);
}

}  // namespace ketl
