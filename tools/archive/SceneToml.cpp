/*
 * Converts scene.dat bytes to a commented scene.toml and back. Reading goes through
 * DecodeSceneData into TSceneData, then to text built by MotionText and the Quoted, FloatText and
 * Direction helpers; the way back is TomlToScene, which checks each record with TReader and hands
 * the TSceneData to WriteSceneData. Any problem a TReader finds is thrown as a TRefusal, which
 * TomlToScene catches once and turns into one message naming the line, the key and the record.
 * SceneToToml feeds its own text back through TomlToScene and compares the bytes, so a scene the
 * text cannot reproduce is flagged in Notes.
 */
#include "tools/archive/SceneToml.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace scenefmt;

namespace {

// Little-endian, byte 0 lowest: the bytes 01 02 00 00 read as 513.
int32_t I32(const uint8_t* P) { return int32_t(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24); }
uint32_t U32(const uint8_t* P) { return uint32_t(I32(P)); }

float F32(const uint8_t* P) {
  // The four bytes' bit pattern is copied into a float unchanged.
  const uint32_t Bits = U32(P);
  float F;
  std::memcpy(&F, &Bits, sizeof F);
  return F;
}

// A short string as the show takes it: the length byte cut to the capacity.
std::string ShortString(const uint8_t* P, size_t Capacity) {
  // P[0] is the length byte and the text starts at P+1; a length above Capacity is cut to it, so
  // 40 with a capacity of 31 keeps 31 bytes.
  return std::string(reinterpret_cast<const char*>(P + 1), std::min<size_t>(P[0], Capacity));
}

TSceneMotion ReadMotion(const uint8_t* P) {
  TSceneMotion M;
  M.X = I32(P + kMotionX);
  M.Y = I32(P + kMotionY);
  M.Z = I32(P + kMotionZ);
  M.AngleZ = I32(P + kMotionAngleZ);
  M.AngleY = I32(P + kMotionAngleY);
  M.AngleX = I32(P + kMotionAngleX);
  M.ApproachDirZ = P[kMotionApproachDirZ];
  // The three direction bytes of each kind lie side by side from their Z offset, in z, y, x order.
  M.ApproachDirY = P[kMotionApproachDirZ + 1];
  M.ApproachDirX = P[kMotionApproachDirZ + 2];
  M.TurnAngleZ = I32(P + kMotionTurnAngleZ);
  M.TurnAngleY = I32(P + kMotionTurnAngleY);
  M.TurnAngleX = I32(P + kMotionTurnAngleX);
  M.TurnDirZ = P[kMotionTurnDirZ];
  M.TurnDirY = P[kMotionTurnDirZ + 1];
  M.TurnDirX = P[kMotionTurnDirZ + 2];
  M.TurnY = I32(P + kMotionTurnY);
  M.TurnTime = U32(P + kMotionTurnTime);
  M.TravelTime = U32(P + kMotionTravelTime);
  return M;
}

// ---- writing ----

// The scene data's strings are bytes; each is one character of Latin-1 in
// the text, so that every name comes back byte for byte.
std::string Latin1ToUtf8(const std::string& Bytes) {
  // Bytes below 0x80 stay as they are; others become two UTF-8 bytes, so 0xE9 gives C3 A9.
  // TReader::String turns these back into the same bytes.
  std::string Out;
  for (const char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 0x80) {
      Out += C;
    } else {
      Out += char(0xC0 | (B >> 6));
      Out += char(0x80 | (B & 0x3F));
    }
  }
  return Out;
}

// A TOML string, quoted and escaped by the library.
std::string Quoted(const std::string& Bytes) {
  // A one-key table is formatted and only what follows "= " is kept, so the library chooses the
  // quoting and escapes; trailing line ends are dropped.
  toml::table T;
  T.insert("k", Latin1ToUtf8(Bytes));
  std::ostringstream Out;
  Out << toml::toml_formatter(T, toml::format_flags::none);
  std::string S = Out.str();
  S = S.substr(S.find('=') + 2);
  while (!S.empty() && (S.back() == '\n' || S.back() == '\r')) S.pop_back();
  return S;
}

// The shortest text that reads back as the same single-precision value.
std::string FloatText(float F) {
  // NaN and infinity use TOML's nan and inf spellings; the sign of a NaN is kept.
  if (std::isnan(F)) return std::signbit(F) ? "-nan" : "nan";
  if (std::isinf(F)) return F < 0 ? "-inf" : "inf";
  char Buffer[64];
  // to_chars with no format gives the shortest text that reads back as the same float; ".0" is
  // added when there is neither point nor exponent so TOML reads a float, e.g. 2 becomes "2.0".
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, F);
  std::string S(Buffer, Result.ptr);
  if (S.find_first_of(".e") == std::string::npos) S += ".0";
  return S;
}

std::string Direction(uint8_t D) {
  if (D == kTurnUp) return "\"increasing\"";
  if (D == kTurnDown) return "\"decreasing\"";
  if (D == kTurnNone) return "\"none\"";
  // Any other byte is written as a bare number, which TReader::Direction reads back as that byte.
  return std::to_string(D);
}

std::string Xyz(int32_t X, int32_t Y, int32_t Z) {
  return "{ x = " + std::to_string(X) + ", y = " + std::to_string(Y) + ", z = " + std::to_string(Z) + " }";
}

// Angles and directions are stored Z, Y, X and written in that order.
std::string Zyx(const std::string& Z, const std::string& Y, const std::string& X) {
  return "{ z = " + Z + ", y = " + Y + ", x = " + X + " }";
}

// The keys are written in the order ReadMotionTable reads them, one per line ending in "\n".
std::string MotionText(const TSceneMotion& M) {
  using std::to_string;
  std::string S;
  S += "position = " + Xyz(M.X, M.Y, M.Z) + "\n";
  S += "angles = " + Zyx(to_string(M.AngleZ), to_string(M.AngleY), to_string(M.AngleX)) + "\n";
  S += "approach = " + Zyx(Direction(M.ApproachDirZ), Direction(M.ApproachDirY), Direction(M.ApproachDirX)) + "\n";
  S += "turn_angles = " + Zyx(to_string(M.TurnAngleZ), to_string(M.TurnAngleY), to_string(M.TurnAngleX)) + "\n";
  S += "turn_direction = " + Zyx(Direction(M.TurnDirZ), Direction(M.TurnDirY), Direction(M.TurnDirX)) + "\n";
  S += "turn_y = " + to_string(M.TurnY) + "\n";
  S += "turn_time_ms = " + to_string(M.TurnTime) + "\n";
  S += "travel_time_ms = " + to_string(M.TravelTime) + "\n";
  return S;
}

const char kHeader[] =
    "# The flight through the show's scene, written by kelvra-archive extract;\n"
    "# kelvra-archive pack makes scene.dat of it again.\n"
    "#\n"
    "# Units: positions (position, turn_y, base) are whole world units; a model's\n"
    "# file units times the object's scale; y runs down (a smaller y is higher).\n"
    "# Angles are whole degrees (360 = one turn). Times are milliseconds.\n"
    "#\n"
    "# The view flies along the cameras in order; every object plays its keys in\n"
    "# order. Each camera or key makes two phases:\n"
    "#   turn   (turn_time_ms, none when 0): x and z stay, the height goes from\n"
    "#          position.y to turn_y and the angles from angles to turn_angles,\n"
    "#          each turning as turn_direction says;\n"
    "#   travel (travel_time_ms): on to the next camera's or key's position and\n"
    "#          angles, each angle turning as the next one's approach says; after\n"
    "#          the last one, a pause.\n"
    "# Directions: \"increasing\", \"decreasing\" or \"none\"; another number 3..255\n"
    "# also means none.\n"
    "# Objects: model and texture name files of the folder (a leading path is\n"
    "# ignored); render_type 0..8 and map_mode 0..6 choose how it is drawn and\n"
    "# textured (map_mode 0: the model's own texel coordinates); scale multiplies\n"
    "# the model's file units; base is where it rests before its keys move it.\n";

// ---- reading ----

struct TRefusal {
  // The line reported in the message; for a missing key it is the line of the table that lacks it.
  int64_t Line;
  std::string Key;    // the TOML key, empty for the file's syntax
  std::string Where;  // camera 2, object 3, key 1 of object 3
  std::string Why;
};

int64_t LineOf(const toml::node& N) { return int64_t(N.source().begin.line); }

const char* TypeName(const toml::node& N) {
  switch (N.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    default: return "a date or time";
  }
}

// Reads one TOML table as part of a record: Where names the record for messages and Prefix
// qualifies the keys of a nested table, so a bad y under position reports key position.y.
class TReader {
 public:
  TReader(const toml::table& T, std::string Where, std::string Prefix = "")
      : Table(T), Where(std::move(Where)), Prefix(std::move(Prefix)) {}

  // Refuses any key the record does not have: a typo is never dropped.
  void Only(std::initializer_list<const char*> Keys) const {
    // A key's own line is used when the parser gives one, otherwise its value's line.
    for (auto&& [K, V] : Table) {
      const std::string_view Got = K.str();
      if (std::none_of(Keys.begin(), Keys.end(), [&](const char* Name) { return Got == Name; }))
        throw TRefusal{int64_t(K.source().begin.line) > 0 ? int64_t(K.source().begin.line) : LineOf(V),
                       Prefix + std::string(K.str()), Where, "unknown key"};
    }
  }

  // A missing key has no node, so the table's own line is reported.
  const toml::node& Need(const char* Key) const {
    const toml::node* N = Table.get(Key);
    if (N == nullptr) throw TRefusal{LineOf(Table), Prefix + Key, Where, "missing"};
    return *N;
  }

  [[noreturn]] void Fail(const toml::node& N, const char* Key, const std::string& Why) const {
    throw TRefusal{LineOf(N), Prefix + Key, Where, Why};
  }

  // Low and High are both allowed values; a node of another type is refused before the range
  // check.
  int64_t Integer(const char* Key, int64_t Low, int64_t High) const {
    const toml::node& N = Need(Key);
    if (!N.is_integer()) Fail(N, Key, std::string("a whole number is needed, not ") + TypeName(N));
    const int64_t V = N.as_integer()->get();
    if (V < Low || V > High)
      Fail(N, Key, std::to_string(V) + " is outside " + std::to_string(Low) + ".." + std::to_string(High));
    return V;
  }
  int32_t I32(const char* Key) const { return int32_t(Integer(Key, INT32_MIN, INT32_MAX)); }
  uint32_t U32(const char* Key) const { return uint32_t(Integer(Key, 0, UINT32_MAX)); }
  uint8_t Byte(const char* Key) const { return uint8_t(Integer(Key, 0, 255)); }

  // A whole number is accepted and widened to double before the range check.
  float Float(const char* Key) const {
    const toml::node& N = Need(Key);
    double D = 0;
    if (N.is_floating_point())
      D = N.as_floating_point()->get();
    else if (N.is_integer())
      D = double(N.as_integer()->get());
    else
      Fail(N, Key, std::string("a number is needed, not ") + TypeName(N));
    // Up to half a step above the largest single-precision value rounds to it.
    const double Limit = double(FLT_MAX) + std::ldexp(1.0, 103);
    // Limit is FLT_MAX plus half the spacing between the largest floats, so anything at or beyond
    // it is refused.
    if (std::isfinite(D) && std::fabs(D) >= Limit) Fail(N, Key, "is outside the single-precision range");
    // Values between FLT_MAX and Limit are set to ±FLT_MAX instead of being left to the
    // conversion; nan and inf are not finite and pass through as they are.
    if (std::isfinite(D) && std::fabs(D) > double(FLT_MAX)) return D < 0 ? -FLT_MAX : FLT_MAX;
    return float(D);
  }

  uint8_t Direction(const char* Key) const {
    const toml::node& N = Need(Key);
    // A string must be one of the three names; a whole number 0..255 is taken as the raw byte,
    // matching how unknown directions are written.
    if (const auto* S = N.as_string()) {
      if (S->get() == "increasing") return kTurnUp;
      if (S->get() == "decreasing") return kTurnDown;
      if (S->get() == "none") return kTurnNone;
      Fail(N, Key, "\"" + S->get() + "\" is not \"increasing\", \"decreasing\" or \"none\"");
    }
    if (!N.is_integer()) Fail(N, Key, std::string("a direction is needed, not ") + TypeName(N));
    // Byte looks the key up again and refuses anything outside 0..255.
    return Byte(Key);
  }

  uint8_t Flag(const char* Key) const {
    const toml::node& N = Need(Key);
    // true and false become 1 and 0; a number 0..255 keeps any other stored value, matching how
    // visible is written.
    if (const auto* B = N.as_boolean()) return B->get() ? 1 : 0;
    if (!N.is_integer()) Fail(N, Key, std::string("true, false or a number is needed, not ") + TypeName(N));
    return Byte(Key);
  }

  std::string String(const char* Key, size_t Capacity) const {
    const toml::node& N = Need(Key);
    const auto* S = N.as_string();
    if (S == nullptr) Fail(N, Key, std::string("a string is needed, not ") + TypeName(N));
    std::string Out;
    const std::string& U = S->get();
    // Undoes Latin1ToUtf8: only ASCII and two-byte characters led by C2 or C3 are accepted, so C3
    // A9 becomes the byte 0xE9 and any other non-ASCII lead byte is refused.
    for (size_t I = 0; I < U.size();) {
      const auto B = static_cast<unsigned char>(U[I]);
      if (B < 0x80) {
        Out += char(B);
        ++I;
      } else if ((B == 0xC2 || B == 0xC3) && I + 1 < U.size()) {
        Out += char(((B & 0x03) << 6) | (static_cast<unsigned char>(U[I + 1]) & 0x3F));
        I += 2;
      } else {
        Fail(N, Key, "holds a character the scene data cannot store (only Latin-1 characters)");
      }
    }
    // Capacity is checked on the decoded bytes, so each Latin-1 character counts once although it
    // takes two bytes in the text.
    if (Out.size() > Capacity)
      Fail(N, Key, "\"" + U + "\" is longer than the " + std::to_string(Capacity) + " characters it has room for");
    return Out;
  }

  // A record's inline table of three values.
  TReader Sub(const char* Key) const {
    // The returned reader keeps Where and extends Prefix with this key, so messages from the
    // inline table name the full dotted key.
    const toml::node& N = Need(Key);
    const auto* T = N.as_table();
    if (T == nullptr) Fail(N, Key, std::string("a table such as { x = 0, y = 0, z = 0 } is needed, not ") + TypeName(N));
    return TReader(*T, Where, Prefix + Key + ".");
  }

  // Referenced, not copied: a TReader is valid only while the parsed root it reads lives.
  const toml::table& Table;
  std::string Where;
  std::string Prefix;
};

TSceneMotion ReadMotionTable(const TReader& R) {
  TSceneMotion M;
  const TReader P = R.Sub("position");
  // Each inline table refuses keys beyond its three axes; the record's own keys are checked by the
  // caller's Only.
  P.Only({"x", "y", "z"});
  M.X = P.I32("x");
  M.Y = P.I32("y");
  M.Z = P.I32("z");
  const TReader A = R.Sub("angles");
  A.Only({"z", "y", "x"});
  M.AngleZ = A.I32("z");
  M.AngleY = A.I32("y");
  M.AngleX = A.I32("x");
  const TReader D = R.Sub("approach");
  D.Only({"z", "y", "x"});
  M.ApproachDirZ = D.Direction("z");
  M.ApproachDirY = D.Direction("y");
  M.ApproachDirX = D.Direction("x");
  const TReader T = R.Sub("turn_angles");
  T.Only({"z", "y", "x"});
  M.TurnAngleZ = T.I32("z");
  M.TurnAngleY = T.I32("y");
  M.TurnAngleX = T.I32("x");
  const TReader E = R.Sub("turn_direction");
  E.Only({"z", "y", "x"});
  M.TurnDirZ = E.Direction("z");
  M.TurnDirY = E.Direction("y");
  M.TurnDirX = E.Direction("x");
  M.TurnY = R.I32("turn_y");
  M.TurnTime = R.U32("turn_time_ms");
  M.TravelTime = R.U32("travel_time_ms");
  return M;
}

// The tables of an array of tables ([[camera]]), or none when absent.
std::vector<const toml::table*> TablesOf(const TReader& R, const char* Key) {
  // An absent key gives an empty list, so a file with no cameras, no objects or an object with no
  // keys is accepted.
  std::vector<const toml::table*> Out;
  const toml::node* N = R.Table.get(Key);
  if (N == nullptr) return Out;
  const auto* A = N->as_array();
  if (A == nullptr) R.Fail(*N, Key, std::string("[[") + Key + "]] tables are needed, not " + TypeName(*N));
  for (const toml::node& E : *A) {
    if (!E.is_table()) R.Fail(E, Key, std::string("[[") + Key + "]] tables are needed, not " + TypeName(E));
    Out.push_back(E.as_table());
  }
  return Out;
}

}  // namespace

// Reads a count and that many fixed-size records, in sequence from kCameraCountOffset, for cameras
// and then objects; the bytes before that offset are not read. Used is set only on success, to the
// first byte after the last record.
bool DecodeSceneData(const uint8_t* Data, size_t Length, TSceneData& Out, size_t& Used, std::string& Error) {
  Out = TSceneData{};
  size_t At = kCameraCountOffset;
  auto Take = [&](size_t Bytes, const char* What) {
    // At is checked first so that At + Bytes is never computed.
    if (Length < At || Length - At < Bytes) {
      Error = std::string("scene data ends inside ") + What + " at byte " + std::to_string(At);
      return static_cast<const uint8_t*>(nullptr);
    }
    const uint8_t* P = Data + At;
    At += Bytes;
    return P;
  };
  const uint8_t* P = Take(4, "the camera count");
  if (P == nullptr) return false;
  // Counts are read as signed, so a negative count reads no records.
  for (int32_t I = 0, C = I32(P); I < C; ++I) {
    const uint8_t* R = Take(kCameraRecordSize, "a camera record");
    if (R == nullptr) return false;
    TSceneCameraRecord Camera;
    Camera.Name = ShortString(R + kCameraName, kNameCapacity);
    Camera.Motion = ReadMotion(R + kCameraMotionOffset);
    Out.Cameras.push_back(Camera);
  }
  if ((P = Take(4, "the object count")) == nullptr) return false;
  for (int32_t I = 0, O = I32(P); I < O; ++I) {
    const uint8_t* R = Take(kObjectRecordSize, "an object record");
    if (R == nullptr) return false;
    TSceneObjectRecord Object;
    Object.ModelFile = ShortString(R + kObjectModelFile, kFileCapacity);
    Object.Name = ShortString(R + kObjectName, kNameCapacity);
    Object.TextureFile = ShortString(R + kObjectTextureFile, kFileCapacity);
    Object.ScaleX = F32(R + kObjectScaleX);
    // The three scale floats and the three base whole numbers each lie four bytes apart from their
    // X offset.
    Object.ScaleY = F32(R + kObjectScaleX + 4);
    Object.ScaleZ = F32(R + kObjectScaleX + 8);
    Object.BaseX = I32(R + kObjectBaseX);
    Object.BaseY = I32(R + kObjectBaseX + 4);
    Object.BaseZ = I32(R + kObjectBaseX + 8);
    Object.RenderType = R[kObjectRenderType];
    Object.MapMode = R[kObjectMapMode];
    Object.Visible = R[kObjectVisible];
    for (int32_t K = 0, Keys = I32(R + kObjectKeyCount); K < Keys; ++K) {
      // An object's key records follow it directly in the stream, before the next object record.
      const uint8_t* KR = Take(kKeyRecordSize, "a key record");
      if (KR == nullptr) return false;
      Object.Keys.push_back(ReadMotion(KR + kKeyMotionOffset));
    }
    Out.Objects.push_back(std::move(Object));
  }
  Used = At;
  return true;
}

// Decodes and encodes again, so only what TSceneData carries is kept; an empty vector means the
// data did not decode.
std::vector<uint8_t> UsedSceneBytes(const uint8_t* Data, size_t Length) {
  TSceneData Scene;
  size_t Used = 0;
  std::string Error;
  if (!DecodeSceneData(Data, Length, Scene, Used, Error)) return {};
  return WriteSceneData(Scene);
}

bool SceneToToml(const uint8_t* Data, size_t Length, std::string& Text, std::vector<std::string>& Notes,
                 std::string& Error) {
  TSceneData Scene;
  size_t Used = 0;
  if (!DecodeSceneData(Data, Length, Scene, Used, Error)) return false;
  std::string S = kHeader;
  for (const TSceneCameraRecord& C : Scene.Cameras) {
    // Each record starts after a blank line; cameras come first, then each object followed by its
    // own keys.
    S += "\n[[camera]]\nname = " + Quoted(C.Name) + "\n" + MotionText(C.Motion);
  }
  for (const TSceneObjectRecord& O : Scene.Objects) {
    S += "\n[[object]]\n";
    S += "model = " + Quoted(O.ModelFile) + "\n";
    S += "name = " + Quoted(O.Name) + "\n";
    S += "texture = " + Quoted(O.TextureFile) + "\n";
    S += "scale = { x = " + FloatText(O.ScaleX) + ", y = " + FloatText(O.ScaleY) + ", z = " + FloatText(O.ScaleZ) + " }\n";
    S += "base = " + Xyz(O.BaseX, O.BaseY, O.BaseZ) + "\n";
    S += "render_type = " + std::to_string(O.RenderType) + "\n";
    S += "map_mode = " + std::to_string(O.MapMode) + "\n";
    // A visible byte other than 0 or 1 is written as its number, which Flag reads back unchanged.
    S += "visible = " + std::string(O.Visible == 1 ? "true" : O.Visible == 0 ? "false" : std::to_string(O.Visible)) + "\n";
    for (const TSceneKeyRecord& K : O.Keys) S += "\n[[object.key]]\n" + MotionText(K);
  }
  // What the text does not carry: bytes the show never reads.
  const std::vector<uint8_t> Same = WriteSceneData(Scene);
  // Left counts the bytes after Used plus every byte within the used span that a fresh encoding
  // gives differently; 10 trailing bytes and 3 differing ones make 13.
  size_t Left = Length - Used;
  for (size_t I = 0; I < Same.size() && I < Used; ++I) Left += Same[I] != Data[I] ? 1 : 0;
  if (Left > 0)
    Notes.push_back("scene.toml leaves out " + std::to_string(Left) +
                    " bytes of scene.dat that the show does not read (header blocks, unused fields, links, "
                    "track state, bytes after the data): it packs with zeros there");
  // Name checks that accept every name make the round trip test only the format, not what the
  // folder holds.
  const auto Any = [](const std::string&) { return true; };
  const TTextForm Back = TomlToScene(S, "scene.toml", Any, Any);
  // A failed parse or any byte that differs from the fresh encoding gets a note, but the text is
  // still returned.
  if (!Back.Ok() || Back.Bytes != Same)
    Notes.push_back("scene.toml does not give back scene.dat exactly" +
                    (Back.Ok() ? std::string() : " (" + Back.Error + ")") + "; keep scene.dat");
  Text = std::move(S);
  return true;
}

TTextForm TomlToScene(const std::string& Text, const std::string& FileName, const TNameCheck& HasModel,
                      const TNameCheck& HasTexture) {
  // The outer try catches the TRefusal any TReader throws and any std::exception from writing;
  // parse errors are caught inside and return at once. Result.Bytes stays empty whenever Error is
  // set.
  TTextForm Result;
  try {
    toml::table Root;
    try {
      Root = toml::parse(Text, FileName);
    } catch (const toml::parse_error& E) {
      Result.Error = FileName + " line " + std::to_string(E.source().begin.line) + ": " + std::string(E.description());
      return Result;
    }
    TSceneData Scene;
    const TReader Top(Root, "");
    Top.Only({"camera", "object"});
    // Records are numbered from 1 for messages, cameras and objects each on their own count.
    int Number = 0;
    for (const toml::table* T : TablesOf(Top, "camera")) {
      const TReader R(*T, "camera " + std::to_string(++Number));
      R.Only({"name", "position", "angles", "approach", "turn_angles", "turn_direction", "turn_y", "turn_time_ms",
              "travel_time_ms"});
      TSceneCameraRecord C;
      C.Name = R.String("name", kNameCapacity);
      C.Motion = ReadMotionTable(R);
      Scene.Cameras.push_back(C);
    }
    Number = 0;
    for (const toml::table* T : TablesOf(Top, "object")) {
      const TReader R(*T, "object " + std::to_string(++Number));
      R.Only({"model", "name", "texture", "scale", "base", "render_type", "map_mode", "visible", "key"});
      TSceneObjectRecord O;
      O.ModelFile = R.String("model", kFileCapacity);
      // The folder check sees the decoded Latin-1 bytes, not the UTF-8 text.
      if (!HasModel(O.ModelFile)) R.Fail(R.Need("model"), "model", "\"" + O.ModelFile + "\" is not in the folder");
      O.Name = R.String("name", kNameCapacity);
      O.TextureFile = R.String("texture", kFileCapacity);
      // No texture at all the show takes (the check notes it); a name must be there.
      const bool Blank = std::all_of(O.TextureFile.begin(), O.TextureFile.end(),
                                     [](char C) { return static_cast<unsigned char>(C) <= 32; });
      if (!Blank && !HasTexture(O.TextureFile))
        R.Fail(R.Need("texture"), "texture", "\"" + O.TextureFile + "\" is not in the folder");
      const TReader S = R.Sub("scale");
      S.Only({"x", "y", "z"});
      O.ScaleX = S.Float("x");
      O.ScaleY = S.Float("y");
      O.ScaleZ = S.Float("z");
      const TReader B = R.Sub("base");
      B.Only({"x", "y", "z"});
      O.BaseX = B.I32("x");
      O.BaseY = B.I32("y");
      O.BaseZ = B.I32("z");
      O.RenderType = R.Byte("render_type");
      O.MapMode = R.Byte("map_mode");
      O.Visible = R.Flag("visible");
      int KeyNumber = 0;
      for (const toml::table* K : TablesOf(R, "key")) {
        // A key's Where names its object too, as in "key 1 of object 3".
        const TReader KR(*K, "key " + std::to_string(++KeyNumber) + " of " + R.Where);
        KR.Only({"position", "angles", "approach", "turn_angles", "turn_direction", "turn_y", "turn_time_ms",
                 "travel_time_ms"});
        O.Keys.push_back(ReadMotionTable(KR));
      }
      Scene.Objects.push_back(std::move(O));
    }
    Result.Bytes = WriteSceneData(Scene);
  } catch (const TRefusal& R) {
    Result.Error = FileName + " line " + std::to_string(R.Line) + ", key " + R.Key +
                   (R.Where.empty() ? "" : " of " + R.Where) + ": " + R.Why;
    // A missing key reads as "object 2 has no position.x" instead of the general form.
    if (R.Why == "missing") Result.Error = FileName + " line " + std::to_string(R.Line) + ": " + R.Where +
                                           " has no " + R.Key;
  } catch (const std::exception& E) {
    Result.Error = FileName + ": " + E.what();
  }
  return Result;
}
