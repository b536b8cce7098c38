#pragma once

// The per-instance world matrix that the instanced draws read: four vectors of four floats, column 0
// first, in the instance attributes i_data0 to i_data3 (TexCoord7 down to TexCoord4).

#include "kit/kit.h"

namespace orvel {

// Adds the matrix's four attributes to a layout between begin() and end().
inline kit::VertexLayout& addInstanceMatrix(kit::VertexLayout& layout) {
    return layout.add(kit::Attrib::TexCoord7, 4, kit::AttribType::Float)
        .add(kit::Attrib::TexCoord6, 4, kit::AttribType::Float)
        .add(kit::Attrib::TexCoord5, 4, kit::AttribType::Float)
        .add(kit::Attrib::TexCoord4, 4, kit::AttribType::Float);
}

// A layout of the matrix alone.
inline const kit::VertexLayout& instanceMatrixLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        addInstanceMatrix(l.begin()).end();
        return l;
    }();
    return layout;
}

}  // namespace orvel
