// The simulated registry: keys under the predefined roots, values with
// their types and bytes as stored (a string may lack its terminator, as
// on Windows), keys that refuse to be opened.
#include <atomic>
#include <cstring>

#include "world_internal.h"

namespace {

// Answers the registry calls from World().keys, a map from folded full path to key. A handle holds
// only such a path, not a pointer to the key, so a query looks the key up again. FullPath turns a
// predefined root or an open handle plus a sub key into one path, which open, create and the test
// setters all use. Opens and creations leave a record and a log line whether they succeed or fail,
// and RegCloseKey gives the handle object back through CloseHandle.
struct KeyObject {
    // Must stay the first member: DestroyKey and AsKey cast between the header's address and the
    // object's.
    StandinHandleHeader header;
    std::string path;  // folded full path
};

// Raised in NewKeyHandle and lowered in DestroyKey. It lies outside WorldState, so WorldReset does
// not clear it and handles open across a reset still count.
std::atomic<int> openKeys{0};

void DestroyKey(StandinHandleHeader* self) {
    --openKeys;
    delete reinterpret_cast<KeyObject*>(self);
}

KeyObject* AsKey(HKEY key) {
    auto* object = reinterpret_cast<KeyObject*>(key);
    // The address of DestroyKey doubles as the type mark: a printer handle carries another destroy
    // function and is turned down here.
    if (object == nullptr || object->header.destroy != DestroyKey) return nullptr;
    return object;
}

const char* RootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) return "HKCR";
    if (root == HKEY_CURRENT_USER) return "HKCU";
    if (root == HKEY_LOCAL_MACHINE) return "HKLM";
    if (root == HKEY_USERS) return "HKU";
    if (root == HKEY_CURRENT_CONFIG) return "HKCC";
    return nullptr;
}

std::string Join(const std::string& base, const std::string& sub) {
    // Without this an empty sub key would leave a trailing backslash, and "HKLM\" would be a
    // different map key from "HKLM".
    if (sub.empty()) return base;
    return base + "\\" + sub;
}

// The full path of a sub key of root (a predefined root or an open key);
// empty when root is neither.
std::string FullPath(HKEY root, LPCSTR subKey) {
    // A null sub key means the root itself. Trailing backslashes are dropped below, so "SOFT\" and
    // "SOFT" reach the same key.
    std::string sub = subKey != nullptr ? subKey : "";
    while (!sub.empty() && sub.back() == '\\') sub.pop_back();
    // Roots are tested first because they are fixed constants, not addresses of objects that AsKey
    // could read.
    if (const char* name = RootName(root)) return Join(name, sub);
    if (KeyObject* key = AsKey(root)) return Join(key->path, sub);
    return std::string();
}

// Adds each prefix that ends before a backslash, then the whole path: "HKLM\A\B" gives "HKLM",
// "HKLM\A" and "HKLM\A\B". Keys already there keep their values and their denied mark.
void AddKeyWithParents(const std::string& fullPath) {
    size_t at = 0;
    while (true) {
        size_t next = fullPath.find('\\', at);
        std::string prefix = fullPath.substr(0, next);
        WorldKey& key = World().keys[WorldFold(prefix)];
        // The path is empty only in an entry just made by the map, so the first spelling of a key
        // stays.
        if (key.path.empty()) key.path = prefix;
        if (next == std::string::npos) break;
        at = next + 1;
    }
}

// The pointer stays good while further keys are added, since a map does not move its entries;
// WorldReset ends it.
WorldKey* FindKey(const std::string& fullPath) {
    auto found = World().keys.find(WorldFold(fullPath));
    return found == World().keys.end() ? nullptr : &found->second;
}

HKEY NewKeyHandle(const std::string& fullPath) {
    ++openKeys;
    return static_cast<HKEY>(StandinNewHandle(&(new KeyObject{{DestroyKey}, WorldFold(fullPath)})->header));
}

LSTATUS QueryValue(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    KeyObject* object = AsKey(key);
    if (object == nullptr) return ERROR_INVALID_HANDLE;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
    WorldKey* stored = FindKey(object->path);
    if (stored == nullptr) return ERROR_BADKEY;  // cannot happen: keys are never deleted
    auto found = stored->values.find(WorldFold(valueName != nullptr ? valueName : ""));
    if (found == stored->values.end()) return ERROR_FILE_NOT_FOUND;
    // Asked only once the value is found, so a missing key or value gives its own error rather
    // than the simulated refusal.
    if (StandinFailCall(StandinCall::RegQueryValueExA)) return ERROR_ACCESS_DENIED;
    const WorldValue& value = found->second;
    DWORD size = static_cast<DWORD>(value.bytes.size());
    // Set before the size is checked, so a caller whose buffer is too small still learns the type.
    if (type != nullptr) *type = value.type;
    // Without a buffer this is a size query: the string "AB" set by WorldSetString gives 3,
    // terminator included.
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = size;
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part. With room for 2 and 3 bytes stored, the caller gets the size 3
    // and ERROR_MORE_DATA.
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    // Copies the stored bytes and adds no terminator, so a value stored without one arrives
    // without one.
    memcpy(data, value.bytes.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

}  // namespace

void WorldAddKey(HKEY root, const std::string& path) { AddKeyWithParents(FullPath(root, path.c_str())); }

void WorldSetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                   const std::string& bytes) {
    std::string full = FullPath(root, path.c_str());
    AddKeyWithParents(full);
    // FindKey cannot give null here because the key was just added. A value of the same folded
    // name is replaced whole, type included.
    FindKey(full)->values[WorldFold(name)] = WorldValue{name, type, bytes};
}

void WorldSetString(HKEY root, const std::string& path, const std::string& name, const std::string& text) {
    // The terminator is built by count, because appending the literal "\0" would add nothing.
    WorldSetValue(root, path, name, REG_SZ, text + std::string(1, '\0'));
}

void WorldDenyKey(HKEY root, const std::string& path) {
    std::string full = FullPath(root, path.c_str());
    AddKeyWithParents(full);
    FindKey(full)->denied = true;
}

bool WorldKeyExists(HKEY root, const std::string& path) { return FindKey(FullPath(root, path.c_str())) != nullptr; }

std::vector<WorldKeyOpen> WorldKeyOpens() { return World().keyOpens; }
std::vector<WorldKeyCreation> WorldKeyCreations() { return World().keyCreations; }

extern "C" {

int StandinOpenKeys(void) { return openKeys; }

LSTATUS WINAPI RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    std::string full = FullPath(root, subKey);
    LONG status = ERROR_SUCCESS;
    WorldKey* key = full.empty() ? nullptr : FindKey(full);
    if (full.empty() || result == nullptr) {
        // A null result pointer gets this status too, even under a valid root. On every failure
        // *result is left as it was.
        status = ERROR_INVALID_HANDLE;
    } else if (StandinFailCall(StandinCall::RegOpenKeyExA)) {
        status = ERROR_ACCESS_DENIED;
    } else if (key == nullptr) {
        status = ERROR_FILE_NOT_FOUND;
    } else if (key->denied) {
        status = ERROR_ACCESS_DENIED;
    } else {
        *result = NewKeyHandle(full);
    }
    // The record keeps the sub key as the caller wrote it, while the log shows the full path.
    // Below an open handle that path begins folded: "App" under "HKLM\Soft" is logged as
    // "hklm\soft\App".
    World().keyOpens.push_back(WorldKeyOpen{root, subKey != nullptr ? subKey : "", options, access, status});
    WorldLog("RegOpenKeyExA " + WorldQuoted(full.c_str()) + " options=" + WorldHex(options) +
             " access=" + WorldHex(access) + " -> " + std::to_string(status));
    return status;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
    // Built before the query, which overwrites *dataSize; the log is to show the size the caller
    // gave.
    std::string line = "RegQueryValueExA " + WorldQuoted(valueName) + " type=" + (type != nullptr ? "given" : "null") +
                       " size=" + (dataSize != nullptr ? std::to_string(*dataSize) : "null");
    LSTATUS status = QueryValue(key, valueName, reserved, type, data, dataSize);
    WorldLog(line + " -> " + std::to_string(status));
    return status;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
    std::string full = FullPath(root, subKey);
    WorldKeyCreation record{root,     subKey != nullptr ? subKey : "", reserved, keyClass != nullptr,
                            keyClass != nullptr ? keyClass : "", options, access, security != nullptr,
                            disposition != nullptr, ERROR_SUCCESS};
    // Looked up before the key is added, or the disposition would always say that it existed.
    WorldKey* key = full.empty() ? nullptr : FindKey(full);
    if (full.empty() || result == nullptr) {
        record.result = ERROR_INVALID_HANDLE;
    } else if (StandinFailCall(StandinCall::RegCreateKeyExA) || (key != nullptr && key->denied)) {
        record.result = ERROR_ACCESS_DENIED;
    } else {
        if (disposition != nullptr) *disposition = key != nullptr ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
        // Changes nothing when the key exists, so creating an existing key simply opens it with
        // its values.
        AddKeyWithParents(full);
        *result = NewKeyHandle(full);
    }
    World().keyCreations.push_back(record);
    WorldLog("RegCreateKeyExA " + WorldQuoted(full.c_str()) + " reserved=" + std::to_string(reserved) +
             " class=" + WorldQuoted(keyClass) + " options=" + WorldHex(options) + " access=" + WorldHex(access) +
             " security=" + (security != nullptr ? "given" : "null") +
             " disposition=" + (disposition != nullptr ? "given" : "null") + " -> " + std::to_string(record.result));
    return record.result;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    // Closing a predefined root succeeds and frees nothing, as there is no object behind it.
    if (RootName(key) != nullptr) {
        WorldLog("RegCloseKey (root)");
        return ERROR_SUCCESS;
    }
    if (AsKey(key) == nullptr) {
        WorldLog("RegCloseKey (bad handle)", false);
        return ERROR_INVALID_HANDLE;
    }
    // The object goes even when a failure is reported below, so a simulated failure does not leave
    // the key counted as open.
    CloseHandle(key);
    LSTATUS status = StandinFailCall(StandinCall::RegCloseKey) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    WorldLog("RegCloseKey", status == ERROR_SUCCESS);
    return status;
}

}  // extern "C"
