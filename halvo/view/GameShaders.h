#pragma once

// The shader programs the game draws with, by the names of their vertex and fragment shaders. The
// build compiles each into the data's shaders/ folder; a game without those binaries and without the
// sources to compile them from cannot draw, and says so at start.

#include <array>

namespace halvo {

struct ShaderProgramName {
    const char* vertex;
    const char* fragment;
};

inline constexpr ShaderProgramName kTerrainProgram{"vs_terrain", "fs_terrain"};
// Soldiers and trees: their meshes filled, one draw for every instance.
inline constexpr ShaderProgramName kFilledMeshProgram{"vs_debug_fill_instancing", "fs_debug_fill_instancing"};
inline constexpr ShaderProgramName kMouseCursorProgram{"vs_gui_cursor", "fs_gui_cursor"};
inline constexpr ShaderProgramName kSelectionRectangleProgram{"vs_gui_selection", "fs_gui_selection"};
// The sky and the ground beyond the field.
inline constexpr ShaderProgramName kSkyProgram{"vs_sky", "fs_sky"};
// The same colours for the rows wholly above the horizon (the sky alone) and wholly below it (the ground).
inline constexpr ShaderProgramName kSkyAboveProgram{"vs_sky", "fs_sky_above"};
inline constexpr ShaderProgramName kSkyGroundProgram{"vs_sky", "fs_sky_ground"};

inline constexpr std::array kGameShaderPrograms{
    kTerrainProgram, kFilledMeshProgram, kMouseCursorProgram, kSelectionRectangleProgram,
    kSkyProgram,     kSkyAboveProgram,   kSkyGroundProgram};

}  // namespace halvo
