/*
 * Changes a scene.toml by parsing it with toml++ only to learn where the affected values sit, then
 * splicing new text into the original string at byte offsets. Each public function parses, finds
 * integer nodes through FindCamera, Number or a direct lookup, turns their source positions into
 * byte offsets with TLines, collects TEdit replacements and hands them to Apply. All offsets refer
 * to the one unedited Text, so TLines must be built on the text before any edit is applied. On any
 * failure a function returns before Apply, leaving Text as it was.
 */
#include "tools/archive/SceneTextEdit.h"

#include <toml++/toml.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// One replacement of the text's bytes At..At+Length.
struct TEdit {
  // Both are byte offsets into the unedited text; a Length of 0 makes a pure insertion at At.
  size_t At = 0, Length = 0;
  std::string Text;
};

// The text with its lines' starts, for turning the parser's positions
// (lines and columns in characters, from 1) into byte offsets.
class TLines {
 public:
  explicit TLines(const std::string& AText) : Text(AText) {
    Starts.push_back(0);
    for (size_t I = 0; I < Text.size(); ++I)
      if (Text[I] == '\n') Starts.push_back(I + 1);
  }

  // The count includes the empty line after a final line end.
  size_t Count() const { return Starts.size(); }
  // Lines outside 1..Count map to the text's end, so callers may look one past the last line
  // without a check.
  size_t Start(size_t Line) const { return Line >= 1 && Line <= Starts.size() ? Starts[Line - 1] : Text.size(); }

  size_t Offset(const toml::source_position& P) const {
    size_t At = Start(P.line);
    // Column 1 is the line start and each step skips one whole UTF-8 character, so for "é = 5"
    // column 3 is byte 3, since é takes two bytes. The walk stops at the line end, so a column
    // past it gives the offset of its '\n'.
    for (toml::source_index C = 1; C < P.column && At < Text.size() && Text[At] != '\n'; ++C) {
      // One character: a UTF-8 lead byte and its continuation bytes.
      ++At;
      while (At < Text.size() && (static_cast<unsigned char>(Text[At]) & 0xC0) == 0x80) ++At;
    }
    return At;
  }

  // The end of the bare value (a number) that starts at At.
  size_t TokenEnd(size_t At) const {
    while (At < Text.size() && std::string_view(",}] \t\r\n#").find(Text[At]) == std::string_view::npos) ++At;
    return At;
  }

  // The line's first character other than blanks; '\n' for an empty line.
  char Lead(size_t Line) const {
    // '\r' counts as blank so a CRLF empty line still reads as empty; a line past the end starts
    // at Text.size() and also gives '\n'.
    for (size_t At = Start(Line); At < Text.size(); ++At)
      if (Text[At] != ' ' && Text[At] != '\t' && Text[At] != '\r') return Text[At];
    return '\n';
  }

 private:
  // Held by reference: a TLines must not outlive its string, and the string must not change while
  // the TLines is used.
  const std::string& Text;
  std::vector<size_t> Starts;
};

// A single CRLF anywhere makes every inserted line end with CRLF; otherwise LF.
std::string LineEnd(const std::string& Text) { return Text.find("\r\n") != std::string::npos ? "\r\n" : "\n"; }

struct TCamera {
  toml::table Root;  // keeps the parsed nodes alive
  // Points into Root, so it is valid only while this TCamera lives and Root is not parsed again.
  const toml::table* Table = nullptr;
};

// Parses the whole text and picks the Index-th [[camera]] table; the messages count cameras from 1
// while Index counts from 0.
bool FindCamera(const std::string& Text, size_t Index, TCamera& Out, std::string& Error) {
  try {
    Out.Root = toml::parse(Text, std::string("scene.toml"));
  } catch (const toml::parse_error& E) {
    Error = "scene.toml line " + std::to_string(E.source().begin.line) + ": " + std::string(E.description());
    return false;
  }
  const toml::array* Cameras = Out.Root["camera"].as_array();
  if (Cameras == nullptr || Index >= Cameras->size() || !(*Cameras)[Index].is_table()) {
    Error = "scene.toml has no camera " + std::to_string(Index + 1);
    return false;
  }
  Out.Table = (*Cameras)[Index].as_table();
  return true;
}

// The whole number at Key (or Group.Key, Group an inline table) of a camera.
const toml::node* Number(const toml::table& Camera, const char* Group, const char* Key, size_t Index,
                         std::string& Error) {
  const toml::node* N = nullptr;
  if (Group == nullptr) {
    // Without a Group the key is read off the camera itself; a Group that is absent or not a table
    // leaves N null and gives the same message.
    N = Camera.get(Key);
  } else if (const toml::table* G = Camera[Group].as_table()) {
    N = G->get(Key);
  }
  if (N == nullptr || !N->is_integer()) {
    Error = "camera " + std::to_string(Index + 1) + " has no whole number at " +
            (Group != nullptr ? std::string(Group) + "." : std::string()) + Key;
    return nullptr;
  }
  return N;
}

// The whole token from the node's first character is replaced by Value's plain decimal digits, so
// a number written as 1_000 or +5 becomes plain digits while the spacing and any comment after it
// stay.
bool ReplaceNumber(const TLines& Lines, const toml::node& N, int64_t Value, std::vector<TEdit>& Edits) {
  const size_t At = Lines.Offset(N.source().begin);
  Edits.push_back({At, Lines.TokenEnd(At) - At, std::to_string(Value)});
  return true;
}

void Apply(std::string& Text, std::vector<TEdit> Edits) {
  // Descending offsets apply the last edit first, so each splice leaves the offsets of the edits
  // before it valid; edits must not overlap.
  std::sort(Edits.begin(), Edits.end(), [](const TEdit& A, const TEdit& B) { return A.At > B.At; });
  for (const TEdit& E : Edits) Text.replace(E.At, E.Length, E.Text);
}

bool PlaceEdits(const TLines& Lines, const toml::table& Camera, size_t Index, const TCameraPlace& P,
                std::vector<TEdit>& Edits, std::string& Error) {
  // Angles are listed z, y, x as the file stores them; a missing field returns false before the
  // caller reaches Apply.
  const struct {
    const char* Group;
    const char* Key;
    int32_t Value;
  } kFields[] = {{"position", "x", P.X}, {"position", "y", P.Y},  {"position", "z", P.Z},
                 {"angles", "z", P.AngleZ}, {"angles", "y", P.AngleY}, {"angles", "x", P.AngleX}};
  for (const auto& F : kFields) {
    const toml::node* N = Number(Camera, F.Group, F.Key, Index, Error);
    if (N == nullptr) return false;
    ReplaceNumber(Lines, *N, F.Value, Edits);
  }
  return true;
}

int64_t ValueOf(const toml::node& N) { return N.as_integer()->get(); }

std::string Quoted(const std::string& S) {
  std::string Out = "\"";
  for (const char C : S) {
    if (C == '"' || C == '\\') Out += '\\';
    Out += C;
  }
  return Out + "\"";
}

}  // namespace

const char* ShorterTurn(int32_t From, int32_t To) {
  // Ahead is the turn in the increasing direction brought into 0..359 even for negative
  // differences: From 350 to 10 gives (-340 % 360 + 360) % 360 = 20, so "increasing"; From 10 to
  // 350 gives 340, so "decreasing"; exactly 180 counts as increasing.
  const int32_t Ahead = ((To - From) % 360 + 360) % 360;
  if (Ahead == 0) return "none";
  return Ahead <= 180 ? "increasing" : "decreasing";
}

bool SetCameraPlace(std::string& Text, size_t Index, const TCameraPlace& Place, std::string& Error) {
  TCamera Camera;
  if (!FindCamera(Text, Index, Camera, Error)) return false;
  const TLines Lines(Text);
  std::vector<TEdit> Edits;
  if (!PlaceEdits(Lines, *Camera.Table, Index, Place, Edits, Error)) return false;
  Apply(Text, std::move(Edits));
  return true;
}

// Key chooses which inline table holds x and z: the object's base when negative, else position in
// its Key-th [[object.key]]; y is never edited.
bool SetObjectGroundPlace(std::string& Text, size_t Index, int Key, int32_t X, int32_t Z, std::string& Error) {
  toml::table Root;
  try {
    Root = toml::parse(Text, std::string("scene.toml"));
  } catch (const toml::parse_error& E) {
    Error = "scene.toml line " + std::to_string(E.source().begin.line) + ": " + std::string(E.description());
    return false;
  }
  const toml::array* Objects = Root["object"].as_array();
  const toml::table* Object =
      Objects != nullptr && Index < Objects->size() ? (*Objects)[Index].as_table() : nullptr;
  if (Object == nullptr) {
    Error = "scene.toml has no object " + std::to_string(Index + 1);
    return false;
  }
  const toml::table* Record = Object;
  const char* Group = "base";
  if (Key >= 0) {
    const toml::array* Keys = (*Object)["key"].as_array();
    Record = Keys != nullptr && size_t(Key) < Keys->size() ? (*Keys)[size_t(Key)].as_table() : nullptr;
    Group = "position";
    if (Record == nullptr) {
      Error = "object " + std::to_string(Index + 1) + " has no key " + std::to_string(Key + 1);
      return false;
    }
  }
  const TLines Lines(Text);
  std::vector<TEdit> Edits;
  const std::string Where = "object " + std::to_string(Index + 1);
  // Both axes are checked before Apply runs, so a missing z leaves Text unchanged even when x was
  // found.
  for (const auto& [Axis, Value] : {std::pair{"x", X}, std::pair{"z", Z}}) {
    const toml::table* G = (*Record)[Group].as_table();
    const toml::node* N = G != nullptr ? G->get(Axis) : nullptr;
    if (N == nullptr || !N->is_integer()) {
      Error = Where + " has no whole number at " + Group + "." + Axis;
      return false;
    }
    ReplaceNumber(Lines, *N, Value, Edits);
  }
  Apply(Text, std::move(Edits));
  return true;
}

bool InsertCameraInTravel(std::string& Text, size_t Index, uint32_t TravelMs, const TCameraPlace& Place,
                          const std::string& Name, std::string& Error) {
  TCamera Camera;
  if (!FindCamera(Text, Index, Camera, Error)) return false;
  const toml::table& C = *Camera.Table;
  // Both lookups run before the check, so when both are missing Error names turn_time_ms.
  const toml::node* Travel = Number(C, nullptr, "travel_time_ms", Index, Error);
  const toml::node* TurnTime = Number(C, nullptr, "turn_time_ms", Index, Error);
  if (Travel == nullptr || TurnTime == nullptr) return false;
  const int64_t OldTravel = ValueOf(*Travel);
  // A TravelMs equal to the old time is allowed and gives the new camera a travel time of 0; old
  // 3000 with TravelMs 1200 leaves 1800 for the new camera.
  if (TravelMs > OldTravel) {
    Error = "camera " + std::to_string(Index + 1) + " travels " + std::to_string(OldTravel) + " ms, not " +
            std::to_string(TravelMs);
    return false;
  }
  // The travel starts from the turn's end when the camera turns first.
  const char* From = ValueOf(*TurnTime) > 0 ? "turn_angles" : "angles";
  // Start holds z, y, x in the order of kAxes.
  int32_t Start[3] = {};
  const char* kAxes[3] = {"z", "y", "x"};
  for (int A = 0; A < 3; ++A) {
    const toml::node* N = Number(C, From, kAxes[A], Index, Error);
    if (N == nullptr) return false;
    Start[A] = static_cast<int32_t>(ValueOf(*N));
  }

  const TLines Lines(Text);
  // The camera's last line, then the next table's header (or the end), and
  // above that header any comments and blank lines that belong to it.
  size_t Last = C.source().begin.line;
  // Last begins at the table's own source line and moves to the latest end line of its values, so
  // a value spanning several lines is covered.
  for (auto&& [Key, Node] : C) Last = std::max<size_t>(Last, Node.source().end.line);
  // Header stops at the first later line whose first non-blank is '[', or at Count()+1 past the
  // end.
  size_t Header = Last + 1;
  while (Header <= Lines.Count() && Lines.Lead(Header) != '[') ++Header;
  size_t Before = Header;
  while (Before > Last + 1 && (Lines.Lead(Before - 1) == '#' || Lines.Lead(Before - 1) == '\n')) --Before;
  // A comment right under the camera's last line is the camera's own.
  while (Before < Header && Lines.Lead(Before) == '#') ++Before;

  const std::string N = LineEnd(Text);
  const auto Zyx = [](const std::string& Z, const std::string& Y, const std::string& X) {
    return "{ z = " + Z + ", y = " + Y + ", x = " + X + " }";
  };
  const auto S = [](int64_t V) { return std::to_string(V); };
  // The leading line end puts a blank line between the camera above and the new one.
  std::string Block = N + "[[camera]]" + N;
  Block += "name = " + Quoted(Name) + N;
  Block += "position = { x = " + S(Place.X) + ", y = " + S(Place.Y) + ", z = " + S(Place.Z) + " }" + N;
  Block += "angles = " + Zyx(S(Place.AngleZ), S(Place.AngleY), S(Place.AngleX)) + N;
  // Each approach is the shorter way round from the angle camera Index's travel starts at.
  Block += std::string("approach = ") +
           Zyx(Quoted(ShorterTurn(Start[0], Place.AngleZ)), Quoted(ShorterTurn(Start[1], Place.AngleY)),
               Quoted(ShorterTurn(Start[2], Place.AngleX))) +
           N;
  // turn_angles equal to angles, no turn directions, turn_y equal to position y and a zero turn
  // time make the new camera's turn phase empty.
  Block += "turn_angles = " + Zyx(S(Place.AngleZ), S(Place.AngleY), S(Place.AngleX)) + N;
  Block += "turn_direction = " + Zyx("\"none\"", "\"none\"", "\"none\"") + N;
  Block += "turn_y = " + S(Place.Y) + N;
  Block += "turn_time_ms = 0" + N;
  Block += "travel_time_ms = " + S(OldTravel - TravelMs) + N;

  std::vector<TEdit> Edits;
  size_t At = Lines.Start(Before);
  // With no final line end the block needs one more in front to end the old last line; when the
  // block lands straight under a comment or value line just before the header, its leading line
  // end is moved to its end so the blank line falls between block and header.
  if (At == Text.size() && !Text.empty() && Text.back() != '\n') {
    Block = N + Block;  // the file's last line had no line end
  } else if (Before == Header && Before <= Lines.Count() && Lines.Lead(Before - 1) != '\n') {
    // Straight before the next header: the blank line goes after the block.
    Block = Block.substr(N.size()) + N;
  }
  Edits.push_back({At, 0, Block});
  // The old camera's travel number lies before the insertion point, so Apply splices the block
  // first and the number's offset stays valid.
  ReplaceNumber(Lines, *Travel, TravelMs, Edits);
  Apply(Text, std::move(Edits));
  return true;
}
