#include "image/decoder_module.h"

#include <dlfcn.h>

#include <optional>
#include <string_view>

#include "process/process.h"

namespace icondeck::image {

namespace {

// Fixed when the build is configured: the build tree, the module's place in
// it (both empty in a build that is only installed), and the way from the
// installed programs' directory to the installed module's.
constexpr std::string_view kBuildTree = ICONDECK_BUILD_TREE;
constexpr std::string_view kBuildTreeModule = ICONDECK_BUILD_TREE_MODULE;
constexpr std::string_view kInstalledModuleFromBinaries = ICONDECK_MODULE_FROM_BINARIES;

struct ModuleState {
    bool tried = false;
    DecodePictureFunction* decode = nullptr;
    std::string failure;
};

ModuleState& Module() {
    static ModuleState state;
    return state;
}

// A program of the build tree takes the module built beside it; any other
// takes the installed one relative to its own directory.
std::string ModulePath(const std::string& program) {
    if (!kBuildTree.empty() && program.size() > kBuildTree.size() &&
        program.starts_with(kBuildTree) && program[kBuildTree.size()] == '/') {
        return std::string(kBuildTreeModule);
    }
    return process::DirectoryOf(program) + "/" + std::string(kInstalledModuleFromBinaries) + "/" +
           kDecoderModuleName;
}

void OpenModule(ModuleState& state) {
    state.tried = true;
    // A program that has the decoders linked in (the fuzzer) uses its own.
    if (void* own = dlsym(RTLD_DEFAULT, kDecodePictureSymbol)) {
        state.decode = reinterpret_cast<DecodePictureFunction*>(own);
        return;
    }
    const std::optional<std::string> program = process::ProgramPath();
    if (!program) {
        state.failure = "cannot find the picture decoders: the program's own path is unknown";
        return;
    }
    const std::string path = ModulePath(*program);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        state.failure =
            "cannot load the picture decoders (" + std::string(reason ? reason : path) + ")";
        return;
    }
    void* symbol = dlsym(handle, kDecodePictureSymbol);
    if (symbol == nullptr) {
        state.failure = "cannot load the picture decoders (" + path + " has no decoder)";
        return;
    }
    state.decode = reinterpret_cast<DecodePictureFunction*>(symbol);
}

}  // namespace

bool DecodeInModule(PictureFormat format, std::span<const std::uint8_t> bytes, int box_side,
                    RgbaImage& image, std::string& error) {
    ModuleState& state = Module();
    if (!state.tried) OpenModule(state);
    if (state.decode == nullptr) {
        error = state.failure;
        return false;
    }
    return state.decode(format, bytes, box_side, image, error);
}

}  // namespace icondeck::image
