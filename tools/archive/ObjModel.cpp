/*
 * Converts between the V3D model bytes and Wavefront OBJ text. UsedV3DBytes and V3DToObj both go
 * through ReadLayout, which checks the counts, the length and every face's vertex numbers and
 * works out how many bytes the show reads. V3DToObj then prints the vertices, a vt per vertex when
 * the texel block is whole, and the faces. ObjToV3D first runs its own line scan, which refuses
 * spellings tinyobjloader would misread and records line numbers for messages. It then loads the
 * text with tinyobjloader and checks that both readings agree. Last, it rounds coordinates to
 * 16-bit units, splits seam vertices, fans polygons into triangles, and hands the mesh to WriteV3D
 * with notes on what changed.
 */
#include "tools/archive/ObjModel.h"

#include <tiny_obj_loader.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>

#include "tools/writers/V3DWriter.h"

namespace {

// The largest signed 16-bit value; it caps the vertex and triangle counts, both when reading an
// OBJ and when splitting seams.
constexpr int32_t kMaxCount = 32767;

// Little-endian signed 16 bits: bytes FF 7F give 32767, bytes 00 80 give -32768.
int32_t ReadS16(const uint8_t* P) { return static_cast<int16_t>(uint16_t(P[0] | P[1] << 8)); }

// The V3D layout as the show reads it; false when the data is not one.
struct TV3DLayout {
  int32_t V = 0, F = 0;
  bool HasTexels = false;
  size_t Used = 0;  // bytes the show reads
};

// Layout: two counts (4 bytes), then V vertices of three s16 (6 bytes each), then F triangles of
// three 1-based vertex numbers (6 bytes each), then optionally one s16 pair per vertex. For V=3
// and F=1 the faces start at 22 and the texels at 28; a 40-byte file has texels and Used 40, while
// a 30-byte file has none and Used 28.
bool ReadLayout(const uint8_t* Data, size_t Length, TV3DLayout& L, std::string& Error) {
  if (Data == nullptr || Length < 4) {
    Error = "V3D data of " + std::to_string(Length) + " bytes has no counts";
    return false;
  }
  L.V = ReadS16(Data);
  L.F = ReadS16(Data + 2);
  if (L.V < 1 || L.F < 1) {
    Error = "vertex or face count below 1";
    return false;
  }
  // Faces and Texels are the byte offsets where the face block and the texel block start.
  const size_t Faces = 4 + 6 * size_t(L.V);
  const size_t Texels = Faces + 6 * size_t(L.F);
  if (Length < Texels) {
    Error = "V3D data shorter than its counts say";
    return false;
  }
  // Each of the 3F corner numbers must lie in 1..V; I / 3 + 1 turns the corner index into the
  // 1-based face number for the message.
  for (size_t I = 0; I < 3 * size_t(L.F); ++I) {
    const int32_t N = ReadS16(Data + Faces + 2 * I);
    if (N < 1 || N > L.V) {
      Error = "face " + std::to_string(I / 3 + 1) + " names vertex " + std::to_string(N);
      return false;
    }
  }
  // A partial texel block counts as none, so Used then stops at the end of the faces and the stray
  // bytes are reported as unread.
  L.HasTexels = Length >= Texels + 4 * size_t(L.V);
  L.Used = Texels + (L.HasTexels ? 4 * size_t(L.V) : 0);
  return true;
}

// K / 256 written out exactly (at most eight decimals).
std::string Sixteenths(int32_t K) {
  // Taking the magnitude through int64_t keeps even the most negative int32_t from overflowing.
  const uint32_t A = K < 0 ? uint32_t(-int64_t(K)) : uint32_t(K);
  std::string Out = (K < 0 ? "-" : "") + std::to_string(A / 256);
  // 256 * 390625 is 10^8, so the remainder scaled this way is the exact fraction in eight digits.
  // For K = -384: A = 384, whole part 1, fraction 128 * 390625 = 50000000, which is trimmed to
  // "5", giving "-1.5". For K = 1 the result is "0.00390625".
  uint32_t Frac = (A % 256) * 390625u;  // 1/256 = 0.00390625
  if (Frac != 0) {
    char Digits[16];
    std::snprintf(Digits, sizeof Digits, "%08u", Frac);
    std::string D = Digits;
    D.erase(D.find_last_not_of('0') + 1);
    Out += "." + D;
  }
  return Out;
}

// Replaces only the text after the last dot: "ship.v3d" gives "ship.obj", and a name with no dot
// just gains ".obj".
std::string ObjNameOf(const std::string& Name) {
  const size_t Dot = Name.find_last_of('.');
  return (Dot == std::string::npos ? Name : Name.substr(0, Dot)) + ".obj";
}

// What the pre-scan learns of the file: the line of every `v`, `vt` and `f`
// in order (the library keeps no line numbers), and the first line of the
// things it ignores.
struct TObjLines {
  std::vector<int> V, Vt, F;
  // The first line of each ignored kind, or 0 when the file has none; used only for notes.
  int Materials = 0, Normals = 0, LinesOrPoints = 0;
  int Total = 0;
};

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// A plain decimal number as OBJ writes them; the library reads nothing else
// the same way strtod would (it takes other spellings as 0).
bool IsDecimal(const std::string& T) {
  // Accepts forms such as "-1.5", ".5", "3." and "2e-3". It refuses "inf", "nan", "0x10", "1e" and
  // any exponent of five or more digits.
  size_t I = 0;
  if (I < T.size() && (T[I] == '+' || T[I] == '-')) ++I;
  size_t Digits = 0;
  while (I < T.size() && IsDigit(T[I])) ++I, ++Digits;
  if (I < T.size() && T[I] == '.') {
    ++I;
    while (I < T.size() && IsDigit(T[I])) ++I, ++Digits;
  }
  if (Digits == 0) return false;
  if (I < T.size() && (T[I] == 'e' || T[I] == 'E')) {
    ++I;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) ++I;
    size_t ExpDigits = 0;
    while (I < T.size() && IsDigit(T[I])) ++I, ++ExpDigits;
    // Longer exponents the library reads as 0.
    if (ExpDigits == 0 || ExpDigits > 4) return false;
  }
  return I == T.size();
}

// A face corner: v, v/vt, v//vn or v/vt/vn, each a whole number. Numbers the
// library's atoi would wrap are refused as naming no vertex.
bool IsCorner(const std::string& T, std::string& Why) {
  // Walks up to three parts separated by slashes. "3//7" reads 3, then skips the empty texel part,
  // then reads 7. A sign is allowed, because relative (negative) numbers are legal OBJ.
  size_t I = 0;
  for (int Part = 0; Part < 3; ++Part) {
    if (Part > 0) {
      // A corner may end after any whole part, as in "5" or "5/2".
      if (I == T.size()) return true;
      if (T[I] != '/') break;
      ++I;
      if (Part == 1 && I < T.size() && T[I] == '/') continue;  // v//vn
    }
    const size_t Start = I;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) ++I;
    const size_t DigitsAt = I;
    while (I < T.size() && IsDigit(T[I])) ++I;
    if (I == DigitsAt) break;
    const std::string Digits = T.substr(DigitsAt, I - DigitsAt);
    // Leading zeros don't count toward the length: "0005" has one significant digit, while "0" or
    // "000" names no vertex.
    const size_t Significant = Digits.find_first_not_of('0');
    if (Significant == std::string::npos) {
      Why = "corner \"" + T + "\" names number 0; OBJ counts from 1";
      return false;
    }
    // Up to nine significant digits always fit in a 32-bit int; ten or more are refused rather
    // than risk a wrapped number.
    if (Digits.size() - Significant > 9) {
      Why = "corner \"" + T + "\" names " + T.substr(Start, I - Start) + ", which does not exist";
      return false;
    }
  }
  // Text left over, such as a fourth part or a letter, refuses the corner.
  if (I == T.size()) return true;
  Why = "corner \"" + T + "\" is not a vertex number";
  return false;
}

// Splits on spaces and tabs only and drops empty tokens, so runs of blanks and leading indentation
// are harmless.
std::vector<std::string> Tokens(const std::string& Line) {
  std::vector<std::string> Out;
  size_t I = 0;
  while (I < Line.size()) {
    while (I < Line.size() && (Line[I] == ' ' || Line[I] == '\t')) ++I;
    const size_t Start = I;
    while (I < Line.size() && Line[I] != ' ' && Line[I] != '\t') ++I;
    if (I > Start) Out.push_back(Line.substr(Start, I - Start));
  }
  return Out;
}

// Lines end at "\n", "\r\n" or a lone "\r", as the library splits them.
bool ScanLines(const std::string& Text, TObjLines& L, std::string& Error) {
  size_t At = 0;
  int Number = 0;
  // "\r\n" counts as one line, while "\r\r" counts as two; a final line break does not add an
  // empty last line.
  while (At < Text.size()) {
    size_t End = Text.find_first_of("\r\n", At);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(At, End - At);
    At = End;
    if (At < Text.size() && Text[At] == '\r') {
      ++At;
      if (At < Text.size() && Text[At] == '\n') ++At;
    } else if (At < Text.size()) {
      ++At;
    }
    ++Number;
    const std::vector<std::string> T = Tokens(Line);
    // Blank lines and lines whose first token starts with '#' are skipped, but they still count
    // toward the line numbers.
    if (T.empty() || T[0][0] == '#') continue;
    const std::string& Key = T[0];
    auto Fail = [&](const std::string& Why) {
      Error = "line " + std::to_string(Number) + ": " + Why;
      return false;
    };
    if (Key == "v" || Key == "vt") {
      // Extra numbers after x, y, z (such as a w) or after u, v are allowed, but each must still
      // be a plain decimal.
      const size_t Needed = Key == "v" ? 3 : 2;
      if (T.size() < Needed + 1)
        return Fail(Key == "v" ? "a vertex needs x, y and z" : "a texel coordinate needs u and v");
      for (size_t I = 1; I < T.size(); ++I)
        if (!IsDecimal(T[I])) return Fail("\"" + T[I] + "\" is not a number");
      (Key == "v" ? L.V : L.Vt).push_back(Number);
    } else if (Key == "f") {
      // Four tokens are the keyword plus three corners.
      if (T.size() < 4) return Fail("a face needs at least three corners");
      std::string Why;
      for (size_t I = 1; I < T.size(); ++I)
        if (!IsCorner(T[I], Why)) return Fail(Why);
      L.F.push_back(Number);
    } else if (Key == "mtllib" || Key == "usemtl") {
      if (L.Materials == 0) L.Materials = Number;
    } else if (Key == "vn") {
      if (L.Normals == 0) L.Normals = Number;
    } else if (Key == "l" || Key == "p") {
      if (L.LinesOrPoints == 0) L.LinesOrPoints = Number;
    }
  }
  // Total counts every line, including blanks and comments; it is used only in the no-faces
  // message.
  L.Total = Number;
  return true;
}

}  // namespace

// Copies only the bytes the show reads; any layout damage gives an empty vector.
std::vector<uint8_t> UsedV3DBytes(const uint8_t* Data, size_t Length) {
  TV3DLayout L;
  std::string Error;
  if (!ReadLayout(Data, Length, L, Error)) return {};
  return std::vector<uint8_t>(Data, Data + L.Used);
}

bool V3DToObj(const uint8_t* Data, size_t Length, const std::string& Name, std::string& Text,
              std::vector<std::string>& Notes, std::string& Error) {
  TV3DLayout L;
  if (!ReadLayout(Data, Length, L, Error)) return false;
  std::string Out;
  Out += "# " + Name + " as OBJ, written by kelvra-archive extract; pack makes " + Name + " of it again.\n";
  Out += "# Coordinates are the model's file units (pack rounds them to whole units).\n";
  if (L.HasTexels)
    Out += "# vt: u = texel column / 256, v = 1 - texel row / 256 (v runs up the picture).\n";
  Out += "# " + std::to_string(L.V) + " vertices, " + std::to_string(L.F) + " triangles\n";
  // P walks the vertex block here and keeps going into the face block in the loop below.
  const uint8_t* P = Data + 4;
  for (int32_t I = 0; I < L.V; ++I, P += 6)
    Out += "v " + std::to_string(ReadS16(P)) + " " + std::to_string(ReadS16(P + 2)) + " " +
           std::to_string(ReadS16(P + 4)) + "\n";
  const uint8_t* T = Data + 4 + 6 * size_t(L.V) + 6 * size_t(L.F);
  if (L.HasTexels)
    for (int32_t I = 0; I < L.V; ++I, T += 4)
      Out += "vt " + Sixteenths(ReadS16(T)) + " " + Sixteenths(256 - ReadS16(T + 2)) + "\n";
  for (int32_t I = 0; I < L.F; ++I, P += 6) {
    Out += "f";
    for (int C = 0; C < 3; ++C) {
      // Stored numbers are already 1-based, as in OBJ. With texels every corner is "n/n", because
      // vt n belongs to vertex n.
      const std::string N = std::to_string(ReadS16(P + 2 * C));
      Out += " " + N + (L.HasTexels ? "/" + N : "");
    }
    Out += "\n";
  }
  // Trailing bytes beyond the used layout cannot survive the round trip, so they are noted rather
  // than refused.
  if (L.Used < Length)
    Notes.push_back(ObjNameOf(Name) + " leaves out the last " + std::to_string(Length - L.Used) + " bytes of " +
                    Name + ", which the show does not read");
  Text = std::move(Out);
  return true;
}

TTextForm ObjToV3D(const std::string& Text, const std::string& FileName) {
  TTextForm R;
  TObjLines Lines;
  std::string Error;
  if (!ScanLines(Text, Lines, Error)) {
    R.Error = FileName + " " + Error;
    return R;
  }
  auto Refuse = [&](int Line, const std::string& Why) {
    R.Error = FileName + " line " + std::to_string(Line) + ": " + Why;
    return R;
  };
  // Lines.V[kMaxCount] is the line of the 32768th vertex, the first one too many.
  if (Lines.V.size() > size_t(kMaxCount))
    return Refuse(Lines.V[kMaxCount], "more than 32767 vertices (the file has " + std::to_string(Lines.V.size()) + ")");

  tinyobj::attrib_t Attrib;
  std::vector<tinyobj::shape_t> Shapes;
  std::vector<tinyobj::material_t> Materials;
  std::string Warn, Err;
  std::istringstream In(Text);
  // No material reader: materials are the scene's business. Polygons are kept
  // whole and split below, so that their winding is kept.
  const bool Loaded = tinyobj::LoadObj(&Attrib, &Shapes, &Materials, &Warn, &Err, &In, nullptr, false);
  if (!Loaded) {
    while (!Err.empty() && (Err.back() == '\n' || Err.back() == '.')) Err.pop_back();
    R.Error = FileName + ": " + (Err.empty() ? "not an OBJ file" : Err);
    return R;
  }
  // The library keeps flat float arrays, three per vertex and two per texel coordinate.
  const size_t VertexCount = Attrib.vertices.size() / 3, TexelCount = Attrib.texcoords.size() / 2;
  std::vector<std::pair<size_t, size_t>> Faces;  // first index and corner count, in file order
  std::vector<const tinyobj::index_t*> Corners;
  // Flattens the faces of every shape into file order. Corners points into Shapes, which stays
  // unchanged from here on.
  for (const tinyobj::shape_t& S : Shapes) {
    size_t At = 0;
    for (const unsigned int N : S.mesh.num_face_vertices) {
      Faces.push_back({Corners.size(), N});
      for (size_t I = 0; I < N; ++I) Corners.push_back(&S.mesh.indices[At + I]);
      At += N;
    }
  }
  // The line numbers are indexed by the library's element numbers, so any disagreement in counts
  // would make every message name the wrong line.
  if (VertexCount != Lines.V.size() || TexelCount != Lines.Vt.size() || Faces.size() != Lines.F.size()) {
    R.Error = FileName + ": the OBJ reader and the line scan disagree on what the file holds";
    return R;
  }
  // This must come before Corners.front() is read below, which needs at least one face.
  if (Faces.empty()) {
    R.Error = FileName + " (all " + std::to_string(Lines.Total) + " lines): no faces; a model needs at least one triangle";
    return R;
  }

  // Coordinates to whole file units.
  TV3DMesh Mesh;
  size_t Moved = 0;
  double MostMoved = 0;
  for (size_t I = 0; I < VertexCount; ++I) {
    std::array<int32_t, 3> P{};
    bool Rounded = false;
    for (int C = 0; C < 3; ++C) {
      const double X = Attrib.vertices[3 * I + size_t(C)];
      if (!std::isfinite(X)) return Refuse(Lines.V[I], "a coordinate is not a number");
      // Rounds to nearest with ties to even under the default rounding mode: 2.5 gives 2. The
      // range is checked after rounding, so 32767.4 is taken and 32767.6 is refused.
      const double W = std::nearbyint(X);
      if (W < INT16_MIN || W > INT16_MAX)
        return Refuse(Lines.V[I], "coordinate " + std::to_string(X) + " is outside -32768..32767 after rounding");
      P[size_t(C)] = int32_t(W);
      if (std::fabs(W - X) > 1e-6) Rounded = true;
      MostMoved = std::max(MostMoved, std::fabs(W - X));
    }
    Moved += Rounded ? 1 : 0;
    Mesh.Vertices.push_back(P);
  }
  // Texel coordinates to whole texels.
  std::vector<std::array<int32_t, 2>> Texels;
  size_t TexelsRounded = 0;
  for (size_t I = 0; I < TexelCount; ++I) {
    // This is the inverse of V3DToObj's vt. For example, vt 0.25 0.75 gives column 64 and row 64.
    const double U = Attrib.texcoords[2 * I] * 256.0, Row = (1.0 - Attrib.texcoords[2 * I + 1]) * 256.0;
    if (!std::isfinite(U) || !std::isfinite(Row)) return Refuse(Lines.Vt[I], "a texel coordinate is not a number");
    const double Ur = std::nearbyint(U), Rr = std::nearbyint(Row);
    if (Ur < INT16_MIN || Ur > INT16_MAX || Rr < INT16_MIN || Rr > INT16_MAX)
      return Refuse(Lines.Vt[I], "texel coordinate outside the 16-bit range (-128..128 times the picture)");
    if (std::fabs(Ur - U) > 1e-6 || std::fabs(Rr - Row) > 1e-6) ++TexelsRounded;
    Texels.push_back({int32_t(Ur), int32_t(Rr)});
  }

  // Corners: every face names existing vertices, and texel coordinates on
  // all corners or none.
  const bool WithTexels = Corners.front()->texcoord_index >= 0;
  for (size_t F = 0; F < Faces.size(); ++F)
    for (size_t C = 0; C < Faces[F].second; ++C) {
      const tinyobj::index_t& I = *Corners[Faces[F].first + C];
      if (I.vertex_index < 0)
        return Refuse(Lines.F[F], "the face names a vertex before the first (a relative number reaches too far back)");
      if (size_t(I.vertex_index) >= VertexCount)
        return Refuse(Lines.F[F], "the face names vertex " + std::to_string(int64_t(I.vertex_index) + 1) +
                                      ", the file has " + std::to_string(VertexCount) + " vertices");
      if ((I.texcoord_index >= 0) != WithTexels)
        return Refuse(Lines.F[F], "vt on some corners but not others" +
                                      (F == 0 ? std::string()
                                              : " (line " + std::to_string(Lines.F.front()) +
                                                    (WithTexels ? " has them, this corner not)" : " has none, this corner has)")));
      if (WithTexels && size_t(I.texcoord_index) >= TexelCount)
        return Refuse(Lines.F[F], "the face names vt " + std::to_string(int64_t(I.texcoord_index) + 1) +
                                      ", the file has " + std::to_string(TexelCount));
    }

  // One V3D vertex per OBJ vertex, with the texel pair of its first corner;
  // a vertex met again with another pair (a seam) becomes a second vertex.
  std::vector<bool> Assigned(VertexCount, false);
  // Copies maps (original vertex, column, row) to the number of its added copy. Suppose vertex 5
  // is first met with (0,0) and later with (256,0). One copy is appended, every later corner of
  // vertex 5 with (256,0) reuses it, and corners with (0,0) keep the original.
  std::map<std::tuple<int, int32_t, int32_t>, int32_t> Copies;
  if (WithTexels) Mesh.TexCoords.assign(VertexCount, {0, 0});
  size_t Split = 0;
  for (size_t F = 0; F < Faces.size(); ++F) {
    std::vector<int32_t> Numbers;
    for (size_t C = 0; C < Faces[F].second; ++C) {
      const tinyobj::index_t& I = *Corners[Faces[F].first + C];
      int32_t Number = I.vertex_index;
      if (WithTexels) {
        const std::array<int32_t, 2> T = Texels[size_t(I.texcoord_index)];
        if (!Assigned[size_t(Number)]) {
          Assigned[size_t(Number)] = true;
          Mesh.TexCoords[size_t(Number)] = T;
        } else if (Mesh.TexCoords[size_t(Number)] != T) {
          const auto Key = std::make_tuple(Number, T[0], T[1]);
          const auto Found = Copies.find(Key);
          if (Found != Copies.end()) {
            Number = Found->second;
          } else {
            // Seam copies count toward the same 32767-vertex cap as the file's own vertices.
            if (Mesh.Vertices.size() >= size_t(kMaxCount))
              return Refuse(Lines.F[F], "more than 32767 vertices once vertices with two texel coordinates are "
                                        "split");
            Mesh.Vertices.push_back(Mesh.Vertices[size_t(Number)]);
            Mesh.TexCoords.push_back(T);
            Number = Copies[Key] = int32_t(Mesh.Vertices.size() - 1);
            ++Split;
          }
        }
      }
      // V3D face numbers count from 1.
      Numbers.push_back(Number + 1);
    }
    // A fan from the first corner keeps the polygon's winding.
    for (size_t C = 1; C + 1 < Numbers.size(); ++C) {
      if (Mesh.Faces.size() >= size_t(kMaxCount)) {
        size_t Total = 0;
        // Counts every face's corners minus two, only to say in the message how many triangles the
        // file would make.
        for (const auto& G : Faces) Total += G.second - 2;
        return Refuse(Lines.F[F], "more than 32767 triangles (the file makes " + std::to_string(Total) + ")");
      }
      Mesh.Faces.push_back({Numbers[0], Numbers[C], Numbers[C + 1]});
    }
  }
  // A vertex no face uses keeps the vt of its own number, as extract writes them.
  if (WithTexels)
    for (size_t I = 0; I < VertexCount; ++I)
      if (!Assigned[I] && I < TexelCount) Mesh.TexCoords[I] = Texels[I];

  R.Bytes = WriteV3D(Mesh);

  if (Moved > 0) {
    char Most[32];
    // Three significant digits keep the note short: 0.4999 prints as "0.5".
    std::snprintf(Most, sizeof Most, "%.3g", MostMoved);
    R.Notes.push_back(std::to_string(Moved) + " vertices rounded to whole file units, moved by at most " + Most +
                      " (export at a larger scale to keep detail)");
  }
  if (TexelsRounded > 0)
    R.Notes.push_back(std::to_string(TexelsRounded) + " texel coordinates rounded to whole texels");
  if (Split > 0)
    R.Notes.push_back(std::to_string(Split) + " vertices with two texel coordinates made into two vertices");
  size_t Polygons = 0;
  // Counts only faces with more than three corners, since triangles are not split.
  for (const auto& G : Faces) Polygons += G.second > 3 ? 1 : 0;
  if (Polygons > 0) R.Notes.push_back(std::to_string(Polygons) + " polygons split into triangles");
  if (!WithTexels && TexelCount > 0) R.Notes.push_back("vt lines no face uses: the model has no texel block");
  if (Lines.Materials > 0)
    R.Notes.push_back("line " + std::to_string(Lines.Materials) +
                      ": materials (mtllib, usemtl) are ignored; the scene chooses the texture");
  if (Lines.Normals > 0)
    R.Notes.push_back("line " + std::to_string(Lines.Normals) + ": normals (vn) are ignored; the show makes its own");
  if (Lines.LinesOrPoints > 0)
    R.Notes.push_back("line " + std::to_string(Lines.LinesOrPoints) + ": lines and points (l, p) are left out");
  return R;
}
