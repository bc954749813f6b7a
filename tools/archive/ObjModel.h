// Models as Wavefront OBJ for kelvra-archive: extract writes every V3D entry
// also as NAME.obj, pack makes the V3D bytes from an OBJ a user gives.
//
// The OBJ holds the vertices in V3D file units, one `vt` per vertex when the
// V3D has its texel block, and the triangles with their corners in the file's
// order (the order sets the facing). Texel coordinates: u = texel column / 256
// and v = 1 - texel row / 256, so v runs up the picture as OBJ has it and the
// picture's top row is v = 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes a text form stands for, or why it stands for none.
struct TTextForm {
  std::vector<uint8_t> Bytes;       // empty when refused
  std::string Error;                // names the file and the line when refused
  std::vector<std::string> Notes;   // what the conversion changed or left out
  bool Ok() const { return Error.empty(); }
};

// The OBJ text of V3D data. False, with the reason in Error, when the data is
// not a V3D file the show takes. Notes says what the OBJ leaves out (bytes
// the show does not read).
bool V3DToObj(const uint8_t* Data, size_t Length, const std::string& Name, std::string& Text,
              std::vector<std::string>& Notes, std::string& Error);

// V3D data as the show reads it: the counts, vertices and triangles, and the
// texel block when it is whole; nothing after. Empty when Data is not V3D.
std::vector<uint8_t> UsedV3DBytes(const uint8_t* Data, size_t Length);

// The V3D bytes of an OBJ file's text. FileName names the file in messages.
TTextForm ObjToV3D(const std::string& Text, const std::string& FileName);
