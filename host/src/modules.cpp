// The modules of the device: LoadLibraryW, GetProcAddressW and FreeLibrary
// over a table of the host's own libraries. A test can make any module or
// entry absent.
#include <aygshell.h>
#include <ddraw.h>
#include <gx.h>

#include "device.h"

namespace host {

namespace {

// Answers library loading from a fixed table that pairs module names with constant handles and
// with functions linked into the host. LoadLibraryW turns a name into a handle and counts the
// load, GetProcAddressW turns that handle and a name or ordinal into a function, and FreeLibrary
// takes one load back. The load counts and the sets of modules and entries made absent live in the
// Device and are reached under its lock, while the table itself never changes. Module names are
// reduced to a folded file name before they are compared, so the three calls and the test controls
// agree on one key.
struct Entry {
    std::u16string name;  // empty for an entry known only by ordinal
    WORD ordinal;         // 0 when the entry has none
    FARPROC procedure;
};

// The name must be written already folded, because LoadLibraryW compares it directly with a folded
// key. The handle must be non-zero and differ from the others, since FindModule identifies a
// module by it alone.
struct Module {
    std::u16string name;  // folded
    uintptr_t handle;
    std::vector<Entry> entries;
};

// Gives functions of different signatures one type so they fit in the table. A caller has to cast
// the pointer back to the function's real signature before calling it.
template <typename F>
FARPROC Proc(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// Releases a radio handle (cellcore ordinal 122); the device has no radio,
// so there is nothing to release, but the call is traced.
int ReleaseRadio(void* handle) {
    // The handle is only printed as a decimal number, never dereferenced, so any value may be
    // passed.
    AddTrace("cellcore", "release radio " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
    return 0;
}

// The table is built on the first call and stays constant, so pointers to its modules and entries
// remain valid for the rest of the run.
const std::vector<Module>& Modules() {
    static const std::vector<Module> modules = {
        {u"coredll.dll",
         0x7F000000,
         {
             {u"GetSystemPowerState", 0, Proc(&GetSystemPowerState)},
             {u"SystemIdleTimerReset", 0, Proc(&SystemIdleTimerReset)},
         }},
        {u"aygshell.dll",
         0x7F010000,
         {
             {u"SHSetAppKeyWndAssoc", 3, Proc(&SHSetAppKeyWndAssoc)},
             {u"SHInitExtraControls", 9, Proc(&SHInitExtraControls)},
             {u"SHDoneButton", 21, Proc(&SHDoneButton)},
             {u"SHCreateMenuBar", 34, Proc(&SHCreateMenuBar)},
             {u"SHFullScreen", 65, Proc(&SHFullScreen)},
             {u"SHHandleWMSettingChange", 83, Proc(&SHHandleWMSettingChange)},
             {u"SHHandleWMActivate", 84, Proc(&SHHandleWMActivate)},
             {u"SHIdleTimerReset", 0, Proc(&SHIdleTimerReset)},
         }},
        {u"gx.dll",
         0x7F020000,
         {
             {GX_NAME_OPEN_INPUT, 0, Proc(&GXOpenInput)},
             {GX_NAME_CLOSE_INPUT, 0, Proc(&GXCloseInput)},
             {GX_NAME_OPEN_DISPLAY, 0, Proc(&GXOpenDisplay)},
             {GX_NAME_CLOSE_DISPLAY, 0, Proc(&GXCloseDisplay)},
             {GX_NAME_GET_DISPLAY_PROPERTIES, 0, Proc(&GXGetDisplayProperties)},
             {GX_NAME_SET_VIEWPORT, 0, Proc(&GXSetViewport)},
             {GX_NAME_SUSPEND, 0, Proc(&GXSuspend)},
             {GX_NAME_RESUME, 0, Proc(&GXResume)},
             {GX_NAME_BEGIN_DRAW, 0, Proc(&GXBeginDraw)},
             {GX_NAME_END_DRAW, 0, Proc(&GXEndDraw)},
         }},
        {u"ddraw.dll",
         0x7F040000,
         {
             {u"DirectDrawCreate", 0, Proc(&DirectDrawCreate)},
         }},
        {u"cellcore.dll",
         0x7F030000,
         {
             {u"", 122, Proc(&ReleaseRadio)},
         }},
    };
    return modules;
}

// The file part of a module name ("\\Windows\\gx.dll" -> "gx.dll"), folded.
std::u16string ModuleKey(const std::u16string& name) {
    // Either separator may end the folder part. No extension is added, so "gx" does not find
    // "gx.dll".
    const size_t slash = name.find_last_of(u"\\/");
    return FoldCase(slash == std::u16string::npos ? name : name.substr(slash + 1));
}

// Works from the table alone: a listed handle is found whatever its load count, and a null or
// unlisted one gives null.
const Module* FindModule(HMODULE handle) {
    for (const Module& m : Modules()) {
        if (m.handle == reinterpret_cast<uintptr_t>(handle)) return &m;
    }
    return nullptr;
}

// Appended rather than u"#" + ...: GCC 12's optimiser warns falsely of an
// overlapping copy in a literal plus a temporary string.
std::u16string OrdinalKey(WORD ordinal) {
    // The '#' form, such as "#122" for ordinal 122, is how SetEntryAbsent names an entry by
    // ordinal and how a lookup by ordinal appears in the trace.
    std::u16string key = u"#";
    return key.append(Widen(std::to_string(ordinal)));
}

}  // namespace

// Takes effect at the next LoadLibraryW. A handle handed out earlier keeps working, and its load
// count is unchanged.
void SetModuleAbsent(const std::u16string& module, bool absent) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (absent) GetDevice().absentModules.insert(ModuleKey(module));
    else GetDevice().absentModules.erase(ModuleKey(module));
}

// The module part is folded but the entry is kept as given, so its case must match the table.
// Hiding "SHFullScreen" of "aygshell.dll" stores "aygshell.dll|SHFullScreen"; an entry can also be
// given by ordinal, as "#65".
void SetEntryAbsent(const std::u16string& module, const std::u16string& entry, bool absent) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::u16string key = ModuleKey(module) + u"|" + entry;
    if (absent) GetDevice().absentEntries.insert(key);
    else GetDevice().absentEntries.erase(key);
}

// Loads not yet matched by FreeLibrary; a module that was never loaded counts as 0.
int LoadedModuleCount(const std::u16string& module) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    auto found = GetDevice().loadedModules.find(ModuleKey(module));
    return found == GetDevice().loadedModules.end() ? 0 : found->second;
}

}  // namespace host

using host::GetDevice;

// Each successful load returns the same handle and adds one to the count, so each needs its own
// FreeLibrary. A module marked absent fails just as an unlisted one does, with
// ERROR_FILE_NOT_FOUND as the last error.
HMODULE WINAPI LoadLibraryW(LPCWSTR name) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::u16string key = host::ModuleKey(host::FromWide(name));
    host::Device& d = GetDevice();
    for (const host::Module& m : host::Modules()) {
        if (m.name == key && d.absentModules.count(key) == 0) {
            ++d.loadedModules[key];
            host::AddTrace("loadlibrary", host::Narrow(key));
            return reinterpret_cast<HMODULE>(m.handle);
        }
    }
    host::AddTrace("loadlibrary", host::Narrow(key) + " absent");
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

FARPROC WINAPI GetProcAddressW(HMODULE module, LPCWSTR name) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const host::Module* m = host::FindModule(module);
    // The null name has to be turned away here, because the test below would otherwise take it for
    // ordinal 0.
    if (m == nullptr || name == nullptr) return nullptr;
    // An ordinal arrives as a small integer in place of the string pointer, so it must be
    // recognised before anything reads the name as text.
    const bool byOrdinal = IS_INTRESOURCE(name);
    const WORD ordinal = byOrdinal ? static_cast<WORD>(reinterpret_cast<uintptr_t>(name)) : 0;
    const std::u16string wanted = byOrdinal ? host::OrdinalKey(ordinal) : host::FromWide(name);
    for (const host::Entry& e : m->entries) {
        // An entry without an ordinal holds 0 and one without a name holds an empty string; both
        // are ruled out so that neither matches by its missing half. Names compare with regard to
        // case.
        const bool match = byOrdinal ? (e.ordinal != 0 && e.ordinal == ordinal)
                                     : (!e.name.empty() && e.name == wanted);
        if (!match) continue;
        // Absence is checked under both of the entry's keys, whichever way it was asked for. With
        // "#84" made absent, a lookup of "SHHandleWMActivate" fails too.
        const bool absent = GetDevice().absentEntries.count(m->name + u"|" + e.name) != 0 ||
                            (e.ordinal != 0 &&
                             GetDevice().absentEntries.count(m->name + u"|" + host::OrdinalKey(e.ordinal)) != 0);
        host::AddTrace("getprocaddress", host::Narrow(m->name + u" " + wanted) + (absent ? " absent" : ""));
        return absent ? nullptr : e.procedure;
    }
    host::AddTrace("getprocaddress", host::Narrow(m->name + u" " + wanted) + " absent");
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const host::Module* m = host::FindModule(module);
    if (m == nullptr) return FALSE;
    auto found = GetDevice().loadedModules.find(m->name);
    // A count already back at 0 is refused like a module never loaded, so the count cannot go
    // negative.
    if (found == GetDevice().loadedModules.end() || found->second == 0) return FALSE;
    --found->second;
    host::AddTrace("freelibrary", host::Narrow(m->name));
    return TRUE;
}

// The module file name of the program: its device path, the host path of
// the program folder with '\' for '/', then the executable's name.
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (fileName == nullptr || size == 0) return 0;
    std::u16string path;
    {
        // The lock covers only the building of the path; the copy below works on a local string.
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (module != nullptr) {
            const host::Module* m = host::FindModule(module);
            if (m == nullptr) return 0;
            path = u"\\Windows\\" + m->name;
        } else {
            std::string folder = GetDevice().programFolder;
            // Adds the separator only where it is missing, and leaves an empty folder empty so
            // that the result is then just the executable's name.
            if (!folder.empty() && folder.back() != '/') folder += '/';
            path = host::Widen(folder);
            for (char16_t& c : path) {
                if (c == u'/') c = u'\\';
            }
            // The name is taken as given, so a test can name one with a '/'.
            path += host::Widen(GetDevice().executableName);
        }
    }
    // Leaves room for the terminator and cuts a longer path: 10 characters into a buffer of 8
    // copies 7, ends with a 0 and returns 7, while a path of 7 fits whole.
    const DWORD n = static_cast<DWORD>(path.size() < size ? path.size() : size - 1);
    for (DWORD i = 0; i < n; ++i) fileName[i] = path[i];
    fileName[n] = 0;
    return n;
}
