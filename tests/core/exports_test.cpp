// The shared library exports exactly the names of the export manifest, all
// of them, shares one address within each shared-implementation group, and
// nothing else leaves it (no C++ symbols, no core-library symbols). Each
// name is declared in exactly one area header. On Linux the ELF
// dynamic symbol table is read; on Windows the PE export table of the loaded
// DLL, where every name must also carry its fixed ordinal (its line in the
// manifest) and the core library must be imported by name.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

#if defined(_WIN32)
// The library's own entry, linked in with the library's objects as it is into
// the DLL: there is nothing to set up or release, so every reason succeeds.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);
#endif

namespace {

constexpr size_t kManifestNames = 670;

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

const std::vector<std::string>& manifest() {
    static const std::vector<std::string> names = readLines(KBR_MANIFEST_PATH);
    return names;
}

TEST(Exports, ManifestIsInByteOrder) {
    const std::vector<std::string>& names = manifest();
    ASSERT_EQ(names.size(), kManifestNames);
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]) << "byte order at " << i;
    EXPECT_EQ(names.front(), "kbrcvGetLibVersion");
}

#if defined(_WIN32)

// ---------------------------------------------------------------------------
// PE: the export and import tables of a DLL loaded into this process.
// ---------------------------------------------------------------------------

struct PeExport {
    std::string name;
    uint32_t ordinal;
    uint32_t rva;
    bool executable;  // lies in a section of code
};

class PeImage {
public:
    explicit PeImage(HMODULE module) : base_(reinterpret_cast<const uint8_t*>(module)) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base_ + dos->e_lfanew);
    }

    bool valid() const {
        return reinterpret_cast<const IMAGE_DOS_HEADER*>(base_)->e_magic == IMAGE_DOS_SIGNATURE &&
               nt_->Signature == IMAGE_NT_SIGNATURE && nt_->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    }

    const IMAGE_DATA_DIRECTORY& directory(int index) const { return nt_->OptionalHeader.DataDirectory[index]; }

    template <class T>
    const T* at(uint32_t rva) const {
        return reinterpret_cast<const T*>(base_ + rva);
    }

    const uint8_t* address(uint32_t rva) const { return base_ + rva; }

    bool inCode(uint32_t rva) const {
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt_);
        for (unsigned i = 0; i < nt_->FileHeader.NumberOfSections; ++i, ++section)
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
                return (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
        return false;
    }

    const IMAGE_EXPORT_DIRECTORY* exportDirectory() const {
        const IMAGE_DATA_DIRECTORY& dir = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        return dir.Size == 0 ? nullptr : at<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
    }

    // The named exports. `forwarders` counts entries that point back into the
    // export directory (forwarded to another DLL); `unnamed` counts ordinals
    // with an address but no name.
    std::vector<PeExport> namedExports(size_t* forwarders, size_t* unnamed) const {
        std::vector<PeExport> out;
        *forwarders = *unnamed = 0;
        const IMAGE_EXPORT_DIRECTORY* exp = exportDirectory();
        if (exp == nullptr) return out;
        const IMAGE_DATA_DIRECTORY& dir = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        const uint32_t* functions = at<uint32_t>(exp->AddressOfFunctions);
        const uint32_t* names = at<uint32_t>(exp->AddressOfNames);
        const uint16_t* indices = at<uint16_t>(exp->AddressOfNameOrdinals);
        std::vector<bool> named(exp->NumberOfFunctions, false);
        for (uint32_t i = 0; i < exp->NumberOfNames; ++i) {
            const uint32_t rva = functions[indices[i]];
            named[indices[i]] = true;
            out.push_back({at<char>(names[i]), exp->Base + indices[i], rva, inCode(rva)});
        }
        for (uint32_t i = 0; i < exp->NumberOfFunctions; ++i) {
            const uint32_t rva = functions[i];
            if (rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size) ++*forwarders;
            if (rva != 0 && !named[i]) ++*unnamed;
        }
        return out;
    }

    // Imported DLL name -> the names imported from it ("#n" for an ordinal).
    std::map<std::string, std::vector<std::string>> imports() const {
        std::map<std::string, std::vector<std::string>> out;
        const IMAGE_DATA_DIRECTORY& dir = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (dir.Size == 0) return out;
        for (const auto* d = at<IMAGE_IMPORT_DESCRIPTOR>(dir.VirtualAddress); d->Name != 0; ++d) {
            std::vector<std::string>& names = out[lower(at<char>(d->Name))];
            const uint32_t lookup = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
            for (const auto* t = at<IMAGE_THUNK_DATA64>(lookup); t->u1.AddressOfData != 0; ++t) {
                if (IMAGE_SNAP_BY_ORDINAL64(t->u1.Ordinal)) {
                    char byOrdinal[16];
                    std::snprintf(byOrdinal, sizeof byOrdinal, "#%u", unsigned(IMAGE_ORDINAL64(t->u1.Ordinal)));
                    names.push_back(byOrdinal);
                } else {
                    names.push_back(at<IMAGE_IMPORT_BY_NAME>(uint32_t(t->u1.AddressOfData))->Name);
                }
            }
        }
        return out;
    }

    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    }

private:
    const uint8_t* base_;
    const IMAGE_NT_HEADERS64* nt_;
};

// The DLLs this test loads: kbrcvq5.dll, and through its import kbrcore.dll.
// Both stay loaded for the whole run.
HMODULE library() {
    static const HMODULE module = LoadLibraryA(KBR_SHARED_LIBRARY_PATH);
    return module;
}

// The C runtimes are linked in: besides kbrcore.dll, only DLLs that every
// Windows has.
bool isSystemDll(const std::string& name) {
    return name == "kernel32.dll" || name == "msvcrt.dll" || name == "ucrtbase.dll" ||
           name.rfind("api-ms-win-", 0) == 0;
}

TEST(Exports, ExactlyTheManifestLeavesTheLibraryAtItsOrdinals) {
    const std::vector<std::string>& names = manifest();
    ASSERT_EQ(names.size(), kManifestNames);
    std::map<std::string, uint32_t> ordinals;
    for (size_t i = 0; i < names.size(); ++i) ordinals[names[i]] = uint32_t(i + 1);

    const HMODULE module = library();
    ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
    const PeImage image(module);
    ASSERT_TRUE(image.valid());
    const IMAGE_EXPORT_DIRECTORY* exp = image.exportDirectory();
    ASSERT_NE(exp, nullptr);
    EXPECT_STREQ(image.at<char>(exp->Name), "kbrcvq5.dll");
    EXPECT_EQ(exp->Base, 1u);

    size_t forwarders = 0, unnamed = 0;
    const std::vector<PeExport> exported = image.namedExports(&forwarders, &unnamed);
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(forwarders, 0u) << "exports forwarded to another DLL";
    EXPECT_EQ(unnamed, 0u) << "exports by ordinal only";
    std::set<std::string> seen;
    for (const PeExport& e : exported) {
        const auto it = ordinals.find(e.name);
        if (it == ordinals.end()) {
            ADD_FAILURE() << "unexpected export " << e.name;
            continue;
        }
        seen.insert(e.name);
        EXPECT_EQ(e.ordinal, it->second) << e.name << " is not at its manifest position";
        EXPECT_TRUE(e.executable) << e.name << " is not a function";
        const auto* byName = reinterpret_cast<const uint8_t*>(GetProcAddress(module, e.name.c_str()));
        const auto* byOrdinal = reinterpret_cast<const uint8_t*>(GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal)));
        EXPECT_EQ(byName, image.address(e.rva)) << e.name;
        EXPECT_EQ(byOrdinal, image.address(e.rva)) << e.name;
    }
    for (const std::string& name : names) EXPECT_TRUE(seen.count(name)) << "missing export " << name;
    EXPECT_EQ(exported.size(), names.size());
}

TEST(Exports, CoreLibraryImportedByName) {
    const HMODULE module = library();
    ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
    const auto imports = PeImage(module).imports();
    const auto core = imports.find("kbrcore.dll");
    ASSERT_NE(core, imports.end()) << "kbrcore.dll is not imported";
    EXPECT_EQ(core->second, std::vector<std::string>{"kbrGetMaxCacheSizeB"});
    for (const auto& [dll, names] : imports)
        EXPECT_TRUE(dll == "kbrcore.dll" || isSystemDll(dll)) << "depends on " << dll;
}

TEST(Exports, CoreLibraryExportsOnlyTheCacheQuery) {
    ASSERT_NE(library(), nullptr);
    const HMODULE core = GetModuleHandleA(KBR_CORE_LIBRARY_PATH);
    ASSERT_NE(core, nullptr) << "kbrcore.dll was not loaded with kbrcvq5.dll";
    const PeImage image(core);
    size_t forwarders = 0, unnamed = 0;
    const std::vector<PeExport> exported = image.namedExports(&forwarders, &unnamed);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].name, "kbrGetMaxCacheSizeB");
    EXPECT_EQ(forwarders + unnamed, 0u);
    for (const auto& [dll, names] : image.imports()) EXPECT_TRUE(isSystemDll(dll)) << "depends on " << dll;
}

// Where each exported name leads, or nothing for a name the DLL lacks.
std::map<std::string, const void*> exportAddresses() {
    std::map<std::string, const void*> out;
    if (library() == nullptr) return out;
    const PeImage image(library());
    size_t forwarders = 0, unnamed = 0;
    for (const PeExport& e : image.namedExports(&forwarders, &unnamed)) out[e.name] = image.address(e.rva);
    return out;
}

#else

// ---------------------------------------------------------------------------
// ELF: the defined global symbols of a shared object's dynamic symbol table.
// ---------------------------------------------------------------------------

struct DynamicSymbol {
    std::string name;
    unsigned type;
};

std::vector<DynamicSymbol> definedDynamicSymbols(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<DynamicSymbol> out;
    if (file.size() < sizeof(Elf64_Ehdr)) return out;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM) continue;
        const char* strtab = file.data() + sh[sh[i].sh_link].sh_offset;
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
        const size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 1; k < count; ++k) {
            if (syms[k].st_shndx == SHN_UNDEF) continue;
            const unsigned bind = ELF64_ST_BIND(syms[k].st_info);
            if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
            out.push_back({strtab + syms[k].st_name, ELF64_ST_TYPE(syms[k].st_info)});
        }
    }
    return out;
}

TEST(Exports, ExactlyTheManifestLeavesTheLibrary) {
    const std::vector<std::string>& names = manifest();
    ASSERT_EQ(names.size(), kManifestNames);
    const std::set<std::string> allowed(names.begin(), names.end());
    const std::vector<DynamicSymbol> exported = definedDynamicSymbols(KBR_SHARED_LIBRARY_PATH);
    ASSERT_FALSE(exported.empty());
    std::set<std::string> seen;
    for (const DynamicSymbol& s : exported) {
        EXPECT_TRUE(allowed.count(s.name)) << "unexpected export " << s.name;
        EXPECT_EQ(s.type, unsigned(STT_FUNC)) << s.name << " is not a function";
        EXPECT_TRUE(seen.insert(s.name).second) << s.name << " exported twice";
    }
    for (const std::string& name : names) EXPECT_TRUE(seen.count(name)) << "missing export " << name;
}

TEST(Exports, CoreLibraryExportsOnlyTheCacheQuery) {
    const std::vector<DynamicSymbol> exported = definedDynamicSymbols(KBR_CORE_LIBRARY_PATH);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].name, "kbrGetMaxCacheSizeB");
    EXPECT_EQ(exported[0].type, unsigned(STT_FUNC));
}

// The SONAME and the NEEDED entries of a shared object's dynamic section.
struct DynamicNames {
    std::string soname;
    std::vector<std::string> needed;
};

DynamicNames dynamicNames(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DynamicNames out;
    if (file.size() < sizeof(Elf64_Ehdr)) return out;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNAMIC) continue;
        const char* strtab = file.data() + sh[sh[i].sh_link].sh_offset;
        const auto* dyn = reinterpret_cast<const Elf64_Dyn*>(file.data() + sh[i].sh_offset);
        for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Dyn) && dyn[k].d_tag != DT_NULL; ++k) {
            if (dyn[k].d_tag == DT_SONAME) out.soname = strtab + dyn[k].d_un.d_val;
            if (dyn[k].d_tag == DT_NEEDED) out.needed.push_back(strtab + dyn[k].d_un.d_val);
        }
    }
    return out;
}

// Both libraries carry the release's major version in their SONAME, the
// library needs the core library by that name, and the core library needs
// nothing but the C library (no C++ run-time library to ship along).
TEST(Exports, LibrariesAreVersionedAndTheCoreNeedsOnlyTheCLibrary) {
    const DynamicNames lib = dynamicNames(KBR_SHARED_LIBRARY_PATH), core = dynamicNames(KBR_CORE_LIBRARY_PATH);
    const std::string prefix = "libkbrcvq5.so.";
    ASSERT_EQ(lib.soname.rfind(prefix, 0), 0u) << lib.soname;
    const std::string major = lib.soname.substr(prefix.size());
    EXPECT_FALSE(major.empty());
    EXPECT_EQ(core.soname, "libkbrcore.so." + major);
    EXPECT_NE(std::find(lib.needed.begin(), lib.needed.end(), core.soname), lib.needed.end());
    // A sanitizer build links its run-time libraries into every object.
    if (KBR_SANITIZED) return;
    for (const std::string& n : core.needed) EXPECT_EQ(n.rfind("libc.so", 0), 0u) << "the core library needs " << n;
}

std::map<std::string, const void*> exportAddresses() {
    std::map<std::string, const void*> out;
    void* lib = dlopen(KBR_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return out;
    for (const std::string& name : manifest())
        if (const void* addr = dlsym(lib, name.c_str())) out[name] = addr;
    // Left loaded: the addresses stay valid for the caller.
    return out;
}

#endif

TEST(Exports, SharedGroupsReachOneImplementation) {
    const std::map<std::string, const void*> addresses = exportAddresses();
    ASSERT_FALSE(addresses.empty()) << "the library could not be loaded";
    const std::vector<std::string> groups = readLines(KBR_GROUPS_PATH);
    EXPECT_EQ(groups.size(), 13u);
    size_t names = 0;
    for (const std::string& line : groups) {
        std::istringstream members(line);
        const void* first = nullptr;
        for (std::string name; members >> name; ++names) {
            const auto it = addresses.find(name);
            if (it == addresses.end()) {
                ADD_FAILURE() << "missing export " << name;
                continue;
            }
            if (first == nullptr) first = it->second;
            EXPECT_EQ(it->second, first) << name << " does not share its group's implementation";
        }
    }
    EXPECT_EQ(names, 37u);
}

// The library's sources: every .cpp below the area folders, found from the
// manifest's place in the source tree (<root>/core/exports.txt).
std::vector<std::string> librarySources() {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(KBR_MANIFEST_PATH).parent_path().parent_path();
    std::vector<std::string> out;
    for (const char* area :
         {"core", "image", "filter", "feature", "morphology", "pyramid", "segmentation", "distance", "statistics"}) {
        std::error_code ec;
        if (!fs::is_directory(root / area, ec)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / area, ec)) {
            if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
            std::ifstream in(e.path(), std::ios::binary);
            out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    return out;
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True when `word` occurs in `text` with no identifier character on either side.
bool containsWord(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !isWordChar(text[at - 1])) && (end == text.size() || !isWordChar(text[end]))) return true;
    }
    return false;
}

TEST(Exports, WordMatchRefusesPastedNames) {
    EXPECT_TRUE(containsWord("KBR_X(kbriFoo_8u_C1R, F)", "kbriFoo_8u_C1R"));
    EXPECT_FALSE(containsWord("kbriFoo_##NAME##_C1R kbriFoo_8u_C1R_L", "kbriFoo_8u_C1R"));
    EXPECT_FALSE(containsWord("xkbriFoo_8u_C1R", "kbriFoo_8u_C1R"));
}

// A newcomer finds every export with grep: each name the built library
// exports is written out, as a whole word, in a library source (never put
// together by token pasting).
TEST(Exports, EveryExportIsWrittenOutInALibrarySource) {
    const std::map<std::string, const void*> addresses = exportAddresses();
    ASSERT_FALSE(addresses.empty()) << "the library could not be loaded";
    const std::vector<std::string> sources = librarySources();
    ASSERT_GT(sources.size(), 10u) << "the library sources were not found beside " << KBR_MANIFEST_PATH;
    for (const auto& [name, address] : addresses) {
        bool found = false;
        for (const std::string& text : sources)
            if ((found = containsWord(text, name))) break;
        EXPECT_TRUE(found) << name << " is exported but written out in no library .cpp";
    }
}

// The area headers below include/kbrcv/, by file name.
std::map<std::string, std::string> areaHeaders() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(KBR_MANIFEST_PATH).parent_path().parent_path() / "include" / "kbrcv";
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".h") continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
}

// True when `text` declares the function `name`: the whole word followed by
// its parameter list (a mention in a comment has none).
bool declares(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        size_t end = at + name.size();
        if ((at != 0 && isWordChar(text[at - 1])) || (end < text.size() && isWordChar(text[end]))) continue;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\n')) ++end;
        if (end < text.size() && text[end] == '(') return true;
    }
    return false;
}

TEST(Exports, EveryExportIsDeclaredInExactlyOneAreaHeader) {
    const std::map<std::string, std::string> headers = areaHeaders();
    ASSERT_GT(headers.size(), 10u) << "the area headers were not found beside " << KBR_MANIFEST_PATH;
    for (const std::string& name : manifest()) {
        std::string where;
        int count = 0;
        for (const auto& [file, text] : headers)
            if (declares(text, name)) {
                where += " " + file;
                ++count;
            }
        EXPECT_EQ(count, 1) << name << " is declared in" << (count ? where : std::string(" no area header"));
    }
}

#if defined(_WIN32)
TEST(Entry, SucceedsForEveryReason) {
    for (const DWORD reason : {DWORD(DLL_PROCESS_ATTACH), DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH),
                               DWORD(DLL_PROCESS_DETACH)})
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1) << "reason " << reason;
    EXPECT_NE(library(), nullptr) << "the DLL refused to load";
}
#endif

}  // namespace
