// Windows: ffmpeg.exe started with CreateProcessW. The frames go through an
// anonymous pipe on its standard input, the sound through a named pipe of
// this process that ffmpeg opens as a file (Windows hands a child no third
// descriptor as a POSIX system does).
#include "frontends/capture/CaptureSinks.h"

#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

std::wstring Wide(const std::string& Utf8) {
  const int Count = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring Out(static_cast<size_t>(Count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), Out.data(), Count);
  return Out;
}

// One argument quoted as the C runtime of the child splits its command line:
// backslashes double only before a quote.
std::wstring Quoted(const std::wstring& Argument) {
  if (!Argument.empty() && Argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return Argument;
  std::wstring Out = L"\"";
  size_t Backslashes = 0;
  for (const wchar_t C : Argument) {
    if (C == L'\\') {
      ++Backslashes;
      continue;
    }
    Out.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
    Backslashes = 0;
    Out.push_back(C);
  }
  Out.append(2 * Backslashes, L'\\');
  Out.push_back(L'"');
  return Out;
}

std::string LastError() {
  wchar_t* Text = nullptr;
  const DWORD Code = GetLastError();
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 Code, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string Out = "system error " + std::to_string(Code);
  if (Text != nullptr) {
    std::wstring Message(Text);
    LocalFree(Text);
    while (!Message.empty() && (Message.back() == L'\n' || Message.back() == L'\r' || Message.back() == L'.'))
      Message.pop_back();
    const int Count = WideCharToMultiByte(CP_UTF8, 0, Message.data(), static_cast<int>(Message.size()), nullptr, 0,
                                          nullptr, nullptr);
    Out.assign(static_cast<size_t>(Count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Message.data(), static_cast<int>(Message.size()), Out.data(), Count, nullptr,
                        nullptr);
  }
  return Out;
}

}  // namespace

bool TVideoSink::Begin(int32_t AWidth, int32_t AHeight, int32_t Fps, std::string& Error) {
  Width = AWidth;
  Height = AHeight;
  // The sound's pipe, named after this process so that two captures never meet.
  const std::string SoundName =
      "\\\\.\\pipe\\kelvra-capture-sound-" + std::to_string(GetCurrentProcessId()) + "-" +
      std::to_string(reinterpret_cast<uintptr_t>(this));
  HANDLE SoundPipe = CreateNamedPipeW(Wide(SoundName).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                      1 << 20, 0, 0, nullptr);
  if (SoundPipe == INVALID_HANDLE_VALUE) {
    Error = "cannot make a pipe: " + LastError();
    return false;
  }
  SECURITY_ATTRIBUTES Inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE VideoRead = nullptr, VideoWrite = nullptr;
  if (!CreatePipe(&VideoRead, &VideoWrite, &Inherited, 1 << 20)) {
    Error = "cannot make a pipe: " + LastError();
    CloseHandle(SoundPipe);
    return false;
  }
  // Only ffmpeg's end is inherited.
  SetHandleInformation(VideoWrite, HANDLE_FLAG_INHERIT, 0);

  std::vector<std::string> Args = Arguments(Path, Width, Height, Fps, Lossless);
  std::replace(Args.begin(), Args.end(), std::string("pipe:3"), SoundName);
  std::wstring CommandLine = Quoted(Wide(Ffmpeg));
  for (size_t i = 1; i < Args.size(); ++i) CommandLine += L" " + Quoted(Wide(Args[i]));

  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = VideoRead;
  Startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION Started{};
  // A process group of its own: Ctrl+C in the console reaches only this
  // program, which then ends the video by closing the pipes.
  const BOOL Ok = CreateProcessW(Wide(Ffmpeg).c_str(), CommandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &Startup, &Started);
  const std::string StartError = Ok ? std::string() : LastError();
  CloseHandle(VideoRead);
  if (!Ok) {
    Error = "cannot start '" + Ffmpeg + "': " + StartError;
    CloseHandle(VideoWrite);
    CloseHandle(SoundPipe);
    return false;
  }
  CloseHandle(Started.hThread);
  Process = Started.hProcess;
  Child = static_cast<pid_t>(Started.dwProcessId);
  Video.Fd = _open_osfhandle(reinterpret_cast<intptr_t>(VideoWrite), _O_WRONLY | _O_BINARY);
  Sound.Fd = _open_osfhandle(reinterpret_cast<intptr_t>(SoundPipe), _O_WRONLY | _O_BINARY);

  const size_t FrameBytes = 4 * static_cast<size_t>(Width) * static_cast<size_t>(Height);
  Video.Limit = std::max<size_t>(4, std::min<size_t>(static_cast<size_t>(Fps / 4), (size_t{64} << 20) / FrameBytes));
  Sound.Limit = 0;
  Video.Thread = std::thread([this] { Feed(Video); });
  // ffmpeg opens the sound's pipe once it has looked at the frames: the
  // feeder waits for it there, not the show.
  Sound.Thread = std::thread([this, SoundPipe] {
    if (!ConnectNamedPipe(SoundPipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      std::lock_guard<std::mutex> Lock(Sound.Lock);
      Sound.Failed = true;
      Sound.FailErrno = EPIPE;
      Sound.Queue.clear();
      Sound.Changed.notify_all();
      _close(Sound.Fd);
      Sound.Fd = -1;
      return;
    }
    Feed(Sound);
  });
  return true;
}

bool TVideoSink::Finish(std::string& Error) {
  // Closing both pipes tells ffmpeg that the show has ended.
  Stop(Video);
  Stop(Sound);
  if (Process == nullptr) return true;
  HANDLE Handle = static_cast<HANDLE>(Process);
  Process = nullptr;
  Child = -1;
  DWORD Code = 0;
  const bool Waited = WaitForSingleObject(Handle, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(Handle, &Code);
  CloseHandle(Handle);
  if (!Waited) {
    Error = "cannot wait for ffmpeg: " + LastError();
    return false;
  }
  if (Code == 0) return true;
  Error = "ffmpeg failed with exit code " + std::to_string(Code) + " (its messages are above)";
  return false;
}
