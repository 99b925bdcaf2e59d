#pragma once
#include <string>

// The PostgreSQL server of the benchmarks' cases. A full run starts a throwaway server of
// its own with the server's durable defaults (scripts/pg-test-server.sh --durable: fsync on,
// every commit flushed, as a firm's server runs) when a case first needs it, and stops it
// at the end or when interrupted. A smoke run uses the server FINORA_TEST_PG names (the
// tests' shared one), as its figures mean nothing anyway.
namespace bench {

// The server's conninfo, as its superuser; throws when the server cannot be had.
const std::string& ServerConnInfo();

// Stops the server this program started, if any. main calls it at the end.
void StopServer();

// A statement on the server as its superuser (making and dropping the cases' databases).
void ServerCommand(const std::string& sql);

// How the server keeps a commit: "fsync=on synchronous_commit=on" on a durable one.
std::string ServerDurability();

// A scratch folder that an interrupted run removes too ("" when there is none).
void ScratchFolderOnSignal(const std::string& folder);

// A case's scratch folder: removed with all in it when its holder goes, also when the
// holder's constructor fails half way, and by an interrupted run meanwhile.
class ScratchFolder {
 public:
  // Makes a fresh folder from the pattern (ending in XXXXXX); throws when it cannot.
  explicit ScratchFolder(std::string pattern);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// On SIGINT, SIGTERM and SIGHUP: the scratch folder removed and the server stopped.
void CleanUpOnSignals();

}  // namespace bench
