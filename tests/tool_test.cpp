// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The tool run in-process, as the packages run it: call after call in one
// process, failures included, each giving what the program gives.
#include "tool/tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  // Binary mode keeps CRLF and other bytes as written, so outputs are compared exactly.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a call gives: its status, standard output and error, and the file
// it wrote (the one named out.*, if any).
struct Outcome {
  // Stays -1 for a program run that did not end by exiting.
  int status = -1;
  std::string out, err, file;
  // The defaulted comparison compares all four fields, so an in-process run must match the program
  // byte for byte, the file it wrote included.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  // Standard output is cut to its first 2000 characters and the file is shown only by its size, so
  // a failing comparison stays readable.
  return os << "status " << o.status << "\n--- stdout\n"
            << o.out.substr(0, 2000) << "\n--- stderr\n"
            << o.err << "\n--- file: " << o.file.size() << " bytes";
}

class InProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    folder_ = fs::temp_directory_path() /
              ("quindle-tool-test-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    // This header has no UIG column, so a run on it fails with status 2.
    std::ofstream(folder_ / "header.csv") << "year,UI,UG,IG,U,I,G,other\n";
    std::ofstream big(folder_ / "big.csv");
    big << "id,UI,UG,IG,UIG,U,I,G,other\n";
    // 20000 rows give output long enough for the cases of a full device, of two threads and of a
    // closed pipe.
    for (int i = 0; i < 20000; ++i) {
      big << i << ',' << i % 7 << ",2,3,1," << 40 + i % 11 << ",9,8,1\n";
    }
  }
  void TearDown() override { fs::remove_all(folder_); }

  // `arguments` with {data} for tests/data and {dir} for the test's
  // folder.
  std::vector<std::string> Expand(const std::vector<std::string>& arguments) {
    std::vector<std::string> expanded;
    for (std::string a : arguments) {
      for (const auto& [key, value] :
           {std::pair<std::string, std::string>{"{data}", QUINDLE_TEST_DATA},
            {"{dir}", folder_.string()}}) {
        // Each key is replaced at its first place in the argument.
        if (const std::size_t at = a.find(key); at != std::string::npos) {
          a.replace(at, key.size(), value);
        }
      }
      expanded.push_back(a);
    }
    return expanded;
  }

  std::string TakeFile() {
    std::string file;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      // Names starting with "out" or ".out" are taken and removed, so each run starts with no
      // output file and a file from one run is never counted in the next.
      if (name.rfind("out", 0) == 0 || name.rfind(".out", 0) == 0) {
        // The name goes in front of the contents, so a file written under another name in the
        // other run makes the outcomes differ.
        file += name + ":" + Read(entry.path());
        fs::remove(entry.path());
      }
    }
    return file;
  }

  Outcome InProcessRun(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = Expand(arguments);
    // The program name comes first, as argv[0] would hold it; the strings in args outlive the
    // call, so the pointers in argv stay valid.
    args.insert(args.begin(), "quindle-tables");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Flushing first keeps text buffered by the test itself out of the files that capture the run.
    std::fflush(stdout);
    std::fflush(stderr);
    // The test's own descriptors 1 and 2 are kept to be restored after the run.
    const int out = dup(1), err = dup(2);
    const fs::path outPath = folder_ / "stdout", errPath = folder_ / "stderr";
    const int outFile =
        open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFile =
        open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptors 1 and 2 are replaced, so both stdio and anything writing to the descriptors
    // lands in the files.
    dup2(outFile, 1);
    dup2(errFile, 2);
    Outcome outcome;
    outcome.status =
        quindle::tables::RunTool(static_cast<int>(args.size()), argv.data());
    // As the packages' library does after the call.
    std::fflush(nullptr);
    // Restored only after the flush above, so nothing still buffered from the run reaches the
    // test's own output.
    dup2(out, 1);
    dup2(err, 2);
    for (const int fd : {out, err, outFile, errFile}) close(fd);
    outcome.out = Read(outPath);
    outcome.err = Read(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    outcome.file = TakeFile();
    return outcome;
  }

  Outcome ProgramRun(const std::vector<std::string>& arguments) {
    std::string command = "'" QUINDLE_TABLES "'";
    // Each argument is put in single quotes, so spaces and shell characters reach the program
    // unchanged.
    for (const std::string& a : Expand(arguments)) command += " '" + a + "'";
    const fs::path outPath = folder_ / "stdout", errPath = folder_ / "stderr";
    command += " >'" + outPath.string() + "' 2>'" + errPath.string() + "'";
    const int status = std::system(command.c_str());
    Outcome outcome;
    // The exit code, or -1 for a program ended by a signal.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = Read(outPath);
    outcome.err = Read(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    outcome.file = TakeFile();
    return outcome;
  }

  fs::path folder_;
};

// Calls made one after another in one process: after a failure, on this
// thread or the writing one, the next call starts fresh.
TEST_F(InProcess, EveryCallInTurnGivesWhatTheProgramGives) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Case> cases = {
      {{"-q", "{data}/no-such-file.csv"}, 2},
      {{"-q", "{data}/years.csv"}, 0},
      {{"-q", "{dir}/header.csv"}, 2},
      {{"-q", "{data}/years.csv", "-o", "{dir}/out.csv"}, 0},
      {{"-q", "-j", "2", "{dir}/big.csv", "-o", "/dev/full"}, 2},
      {{"-q", "--format", "jsonl", "{data}/years.csv", "{data}/no-such.csv"},
       2},
      {{"-q", "--format", "jsonl", "{data}/years.csv"}, 0},
      {{"-q", "{data}/years.csv", "-o", "{dir}/out.xlsx"}, 0},
      {{"-q", "--actors", "UIGP", "--long", "{data}/actors.csv"}, 0},
      {{"-q", "--records", "--by", "year", "{data}/papers.csv"}, 0},
      {{"-q", "--openalex", "--by", "a..b", "{data}/openalex/works.jsonl"}, 2},
      {{"-q", "--openalex", "{data}/openalex/works.jsonl", "--institutions",
        "{data}/openalex/institutions.json", "-o", "{dir}/out.csv.gz"},
       0},
      {{"--no-such-option"}, 2},
      {{"-q", "--uncertainty", "--bootstrap", "200", "--seed", "3",
        "{data}/years.csv"},
       0},
  };
  for (const Case& c : cases) {
    // The last argument names the case in any failure.
    SCOPED_TRACE(c.arguments.back());
    const Outcome inProcess = InProcessRun(c.arguments);
    EXPECT_EQ(inProcess.status, c.status);
    // Beyond the status, everything the in-process call gave must equal what the program gives
    // with the same arguments.
    EXPECT_EQ(inProcess, ProgramRun(c.arguments));
  }
}

TEST_F(InProcess, AMissingFileIsOneSentenceAndStatusTwo) {
  // The second run must give exactly what the first gave, so nothing the failure left behind
  // changes it.
  for (int run = 0; run < 2; ++run) {
    const Outcome outcome = InProcessRun({"{dir}/missing.csv"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "quindle-tables: cannot read " +
                               (folder_ / "missing.csv").string() +
                               ": No such file or directory\n");
  }
}

// Where SIGPIPE is ignored, as Python ignores it, a reader that goes away
// ends the run quietly with 141; the next run writes as ever.
TEST_F(InProcess, AClosedPipeEndsTheRunQuietly) {
  // With SIGPIPE ignored, a write to the closed pipe fails instead of killing the test process;
  // the handler before is put back after the calls.
  const auto before = std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The read end is closed at once, so every write to the pipe fails.
  close(ends[0]);
  std::fflush(stdout);
  const int out = dup(1);
  dup2(ends[1], 1);
  // Descriptor 1 now holds the pipe, so the copy in ends[1] is closed.
  close(ends[1]);
  const std::vector<std::vector<std::string>> calls = {
      {"-q", "{dir}/big.csv"},
      {"-q", "-j", "2", "--format", "jsonl.gz", "{dir}/big.csv"},
      {"-q", "--actors", "UIG", "--long", "{dir}/big.csv"},
      {"-q", "-o", "/dev/stdout", "{dir}/big.csv"},
  };
  std::vector<int> statuses;
  std::vector<std::string> said;
  for (const auto& call : calls) {
    const int err = dup(2);
    const fs::path errPath = folder_ / "stderr";
    const int errFile =
        open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error is caught in a file for each call, to check that nothing was said.
    dup2(errFile, 2);
    std::vector<std::string> args = Expand(call);
    args.insert(args.begin(), "quindle-tables");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    statuses.push_back(
        quindle::tables::RunTool(static_cast<int>(args.size()), argv.data()));
    std::fflush(nullptr);
    dup2(err, 2);
    close(err);
    close(errFile);
    said.push_back(Read(errPath));
  }
  dup2(out, 1);
  close(out);
  std::signal(SIGPIPE, before);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // 141 is 128 plus SIGPIPE's number, the status a shell gives a process ended by that signal.
    EXPECT_EQ(statuses[i], 141) << calls[i].back();
    EXPECT_EQ(said[i], "") << calls[i].back();
  }
  // A normal run after the closed pipes must match the program, so no failed write lingers.
  const Outcome after = InProcessRun({"-q", "{data}/years.csv"});
  EXPECT_EQ(after, ProgramRun({"-q", "{data}/years.csv"}));
}

// An output file takes Ctrl-C while it is written, to remove itself; the
// caller's handler is back once the run is over, whatever its end.
TEST_F(InProcess, TheCallersSignalHandlersAreGivenBack) {
  struct sigaction mine {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  struct sigaction before[3];
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  // A handler of the test's own for each of the three signals, with the earlier ones kept in
  // before.
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &mine, &before[i]);
  // One run that writes its file and one that fails on the header without UIG.
  InProcessRun({"-q", "{data}/years.csv", "-o", "{dir}/out.csv"});
  InProcessRun({"-q", "{dir}/header.csv", "-o", "{dir}/out.csv"});
  for (int i = 0; i < 3; ++i) {
    struct sigaction now {};
    // Putting the earlier handler back also reads the current one, which must still be the test's
    // own after both runs.
    sigaction(signals[i], &before[i], &now);
    EXPECT_EQ(now.sa_handler, mine.sa_handler) << signals[i];
  }
}

}  // namespace
