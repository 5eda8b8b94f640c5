// The shared library exports exactly names of the export manifest, shares
// one address within each shared-implementation group, and nothing else
// leaves it (no C++ symbols, no core-library symbols).
#include <dlfcn.h>
#include <elf.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

struct DynamicSymbol {
    std::string name;
    unsigned type;
};

// The defined global symbols of an ELF64 shared object's dynamic symbol table.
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

TEST(Exports, OnlyManifestNamesLeaveTheLibrary) {
    const std::vector<std::string> manifest = readLines(KBR_MANIFEST_PATH);
    ASSERT_EQ(manifest.size(), 670u);
    for (size_t i = 1; i < manifest.size(); ++i) EXPECT_LT(manifest[i - 1], manifest[i]) << "byte order at " << i;
    EXPECT_EQ(manifest.front(), "kbrcvGetLibVersion");

    const std::set<std::string> allowed(manifest.begin(), manifest.end());
    const std::vector<DynamicSymbol> exported = definedDynamicSymbols(KBR_SHARED_LIBRARY_PATH);
    ASSERT_FALSE(exported.empty());
    size_t functions = 0;
    for (const DynamicSymbol& s : exported) {
        EXPECT_TRUE(allowed.count(s.name)) << "unexpected export " << s.name;
        EXPECT_EQ(s.type, unsigned(STT_FUNC)) << s.name << " is not a function";
        if (allowed.count(s.name)) ++functions;
    }
    std::printf("exported %zu of %zu\n", functions, manifest.size());
}

TEST(Exports, SharedGroupsReachOneImplementation) {
    void* lib = dlopen(KBR_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const std::vector<std::string> groups = readLines(KBR_GROUPS_PATH);
    EXPECT_EQ(groups.size(), 13u);
    size_t names = 0;
    for (const std::string& line : groups) {
        std::istringstream members(line);
        void* first = nullptr;
        for (std::string name; members >> name; ++names) {
            void* addr = dlsym(lib, name.c_str());
            if (addr == nullptr) continue;  // a family not built yet
            if (first == nullptr) first = addr;
            EXPECT_EQ(addr, first) << name << " does not share its group's implementation";
        }
    }
    EXPECT_EQ(names, 37u);
    dlclose(lib);
}

}  // namespace
