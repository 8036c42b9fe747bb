// The registry: an in-memory tree of keys and values. Key paths compare
// without regard to ASCII case, and leading separators are ignored.
#include "device.h"

#include <cstring>

namespace host {

namespace {

// Keeps registry values in nested maps, from full key path to value name to typed bytes. A call
// first resolves its key, either a predefined hive or a handle from the open map, to a folded full
// path, then looks that path up in the keys. The host's helpers and the program's Reg functions
// share this one store, so what one side writes the other reads. Both take the device lock, and an
// empty path stands for an unknown key throughout.
struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The keys map is flat: a sub-key is related to its parent only by its path prefix. An open handle
// holds a path, not a pointer, so it is looked up afresh on each use.
struct Registry {
    std::map<std::u16string, std::map<std::u16string, Value>> keys;  // folded full path -> values
    std::map<uintptr_t, std::u16string> open;                        // handle -> folded full path
    uintptr_t nextHandle = 0x1000;
};

// The returned reference is unguarded; the functions that read or change values hold the device
// lock while they use it.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// The short name is the first part of the stored paths. An empty answer means the key is not a
// predefined hive, and Resolve then tries it as an opened handle.
std::u16string HiveName(HKEY hive) {
    switch (reinterpret_cast<uintptr_t>(hive)) {
        case 0x80000000u:
            return u"hkcr";
        case 0x80000001u:
            return u"hkcu";
        case 0x80000002u:
            return u"hklm";
        default:
            return u"";
    }
}

// Gives one spelling to equivalent paths: '/' counts as '\', runs of separators become one, and
// those at either end go. "/Software//App/" becomes "software\app".
std::u16string Normalise(const std::u16string& path) {
    std::u16string out;
    for (char16_t c : FoldCase(path)) {
        if (c == u'/') c = u'\\';
        // The empty check drops leading separators, the other one repeated separators. It must
        // follow the '/' replacement, or mixed runs would slip through.
        if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == u'\\') out.pop_back();
    return out;
}

// The full folded path of a key handle plus a sub-key, or empty when the
// handle is not known.
std::u16string Resolve(HKEY key, const std::u16string& sub) {
    std::u16string base = HiveName(key);
    if (base.empty()) {
        auto found = GetRegistry().open.find(reinterpret_cast<uintptr_t>(key));
        if (found == GetRegistry().open.end()) return u"";
        base = found->second;
    }
    // An empty sub-key names the key itself, so no separator is added; the value functions rely on
    // this when they pass one.
    const std::u16string rest = Normalise(sub);
    return rest.empty() ? base : base + u"\\" + rest;
}

// Each call issues a new handle, even for a path already open, so each one is closed separately.
HKEY OpenHandle(const std::u16string& path) {
    Registry& r = GetRegistry();
    const uintptr_t handle = r.nextHandle;
    r.nextHandle += 4;
    r.open[handle] = path;
    return reinterpret_cast<HKEY>(handle);
}

// For "hklm\software\app" it makes "hklm", "hklm\software" and the whole path. Indexing the map
// creates a missing key and leaves an existing one's values alone. The path must not be empty, or
// a key with an empty name would appear and unknown handles would resolve to it.
void MakeKey(const std::u16string& path) {
    // Every ancestor exists too.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') GetRegistry().keys[path.substr(0, i)];
    }
}

}  // namespace

// The next handle number is not rewound, so a handle opened before the reset stays unknown instead
// of reaching a key opened later. The three hives are put back because they must exist without
// being created.
void ResetRegistry() {
    Registry& r = GetRegistry();
    r.keys.clear();
    r.open.clear();
    for (const char16_t* hive : {u"hkcr", u"hkcu", u"hklm"}) r.keys[hive];
}

// Creates the key and its ancestors when missing and replaces a value of any type. An unknown key
// is ignored silently.
void RegistrySetDword(HKEY hive, const std::u16string& path, const std::u16string& name, DWORD value) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::u16string full = Resolve(hive, path);
    if (full.empty()) return;
    MakeKey(full);
    Value& v = GetRegistry().keys[full][FoldCase(name)];
    v.type = REG_DWORD;
    v.data.resize(4);
    std::memcpy(v.data.data(), &value, 4);
}

// Succeeds only for a value of type REG_DWORD holding exactly 4 bytes; otherwise the caller's
// variable is left untouched, so it can hold a default beforehand.
bool RegistryGetDword(HKEY hive, const std::u16string& path, const std::u16string& name, DWORD* value) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    auto key = GetRegistry().keys.find(Resolve(hive, path));
    if (key == GetRegistry().keys.end()) return false;
    auto found = key->second.find(FoldCase(name));
    if (found == key->second.end() || found->second.type != REG_DWORD || found->second.data.size() != 4)
        return false;
    std::memcpy(value, found->second.data.data(), 4);
    return true;
}

// A missing key or value is no error, and the key itself stays even when its last value goes.
void RegistryDeleteValue(HKEY hive, const std::u16string& path, const std::u16string& name) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    auto key = GetRegistry().keys.find(Resolve(hive, path));
    if (key != GetRegistry().keys.end()) key->second.erase(FoldCase(name));
}

bool RegistryKeyExists(HKEY hive, const std::u16string& path) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetRegistry().keys.count(Resolve(hive, path)) != 0;
}

}  // namespace host

using host::GetDevice;

LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                            HKEY* result, LPDWORD disposition) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    const std::u16string full = host::Resolve(key, host::FromWide(subKey));
    if (full.empty()) return ERROR_INVALID_HANDLE;
    // Has to be read before MakeKey, after which the key exists in either case.
    const bool existed = host::GetRegistry().keys.count(full) != 0;
    host::MakeKey(full);
    *result = host::OpenHandle(full);
    if (disposition != nullptr) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, DWORD, HKEY* result) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    const std::u16string full = host::Resolve(key, host::FromWide(subKey));
    if (full.empty()) return ERROR_INVALID_HANDLE;
    // Unlike RegCreateKeyExW, opening never makes a key, and a failure leaves the caller's result
    // as it was.
    if (host::GetRegistry().keys.count(full) == 0) return ERROR_FILE_NOT_FOUND;
    *result = host::OpenHandle(full);
    return ERROR_SUCCESS;
}

// With no data buffer it reports just the type and size, which lets a caller size its buffer
// first.
LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::u16string full = host::Resolve(key, u"");
    auto found = host::GetRegistry().keys.find(full);
    if (full.empty() || found == host::GetRegistry().keys.end()) return ERROR_INVALID_HANDLE;
    auto value = found->second.find(host::FoldCase(host::FromWide(valueName)));
    if (value == found->second.end()) return ERROR_FILE_NOT_FOUND;
    const DWORD needed = static_cast<DWORD>(value->second.data.size());
    if (type != nullptr) *type = value->second.type;
    if (data != nullptr) {
        if (size == nullptr) return ERROR_INVALID_PARAMETER;
        // The needed size is handed back and no data is copied: a 4-byte value asked for with a
        // 2-byte buffer sets the size to 4. The type has already been stored by then.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed != 0) std::memcpy(data, value->second.data.data(), needed);
    }
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
}

// Replaces the value's type and bytes together, or creates the value. The bytes are copied as
// given, with no check against the type, and a size of 0 stores an empty value.
LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::u16string full = host::Resolve(key, u"");
    auto found = host::GetRegistry().keys.find(full);
    if (full.empty() || found == host::GetRegistry().keys.end()) return ERROR_INVALID_HANDLE;
    if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    host::Value& v = found->second[host::FoldCase(host::FromWide(valueName))];
    v.type = type;
    v.data.assign(data, data + size);
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    // An unknown handle resolves to an empty path, which is never stored as a key, so this one
    // lookup also catches bad handles.
    auto found = host::GetRegistry().keys.find(host::Resolve(key, u""));
    if (found == host::GetRegistry().keys.end()) return ERROR_INVALID_HANDLE;
    return found->second.erase(host::FoldCase(host::FromWide(valueName))) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegCloseKey(HKEY key) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    // Hives are never in the open map, so closing one succeeds without effect and it stays usable.
    // Closing an opened handle twice fails the second time.
    if (!host::HiveName(key).empty()) return ERROR_SUCCESS;
    return host::GetRegistry().open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
