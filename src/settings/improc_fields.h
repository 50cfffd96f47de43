// The per-field conversion of the setup's image-processing block into the
// client's ImParams words, as the image pipeline's legacy step needs it.
#pragma once

#include <cstddef>
#include <cstdint>

// ImParams kind k (0-8): the field's ImParams word(s) from its ImProc value.
// imParams points at the field's words, imProc at its Setup bytes.
void ImParamFieldFromImProc(uint32_t kind, void* imParams, const void* imProc);
// Where kind k's value sits in the Setup.
size_t ImProcOffsetOfKind(uint32_t kind);
