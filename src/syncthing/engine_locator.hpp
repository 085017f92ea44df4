#pragma once
// Where the engine's executable is: `syncthing` beside the running executable (the build links Debian's
// there), else the first `syncthing` on PATH.
#include <filesystem>
#include <string_view>

namespace durnavel::syncthing {

inline constexpr std::string_view kEngineName = "syncthing";

// The engine beside `own_executable`, else on `path_list` (PATH's form); when neither has one, the path
// beside `own_executable`, so that starting it fails with the system's own text.
std::filesystem::path locate_engine(const std::filesystem::path& own_executable, std::string_view path_list);

// locate_engine for this process. Throws Failure with the system's text when the running executable's own
// path cannot be read.
std::filesystem::path locate_engine_executable();

}  // namespace durnavel::syncthing
