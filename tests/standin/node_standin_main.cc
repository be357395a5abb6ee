// node-standin: the node console stand-in as a program, for the demo and for trying the beacon by
// hand. It logs connections and every frame it would put on air to standard output.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "node_standin.h"

namespace {

void usage() {
  std::fputs(
      "usage: node-standin --user NAME --password-file FILE --heard FILE [--node-call CALL]\n"
      "                    [--alias ALIAS] [--frequency MHZ] [--connect-line TEXT]...\n"
      "                    [--port-file FILE] [--transcript FILE] [--timing]\n"
      "heard FILE: one station a line, newest first: CALL dd:hh:mm:ss PACKETS [D1,D2*]\n",
      stderr);
}

bool read_file(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A CR shown as "\r", so a frame shows the line end it carries.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

standin::NodeStandin* running = nullptr;

void on_signal(int) {
  // Only async-signal-safe work here: stop() writes one byte to a pipe before joining, and no
  // thread was started, so it returns at once.
  if (running) running->stop();
}

}  // namespace

int main(int argc, char** argv) {
  standin::Script script;
  standin::User user;
  const char* heard_path = nullptr;
  const char* port_file = nullptr;
  const char* transcript_file = nullptr;
  std::string frequency;
  bool timing = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool has_value = i + 1 < argc;
    if (option == "--timing") {
      timing = true;
    } else if (!has_value) {
      usage();
      return 2;
    } else if (option == "--heard") {
      heard_path = argv[++i];
    } else if (option == "--node-call") {
      script.node_call = argv[++i];
    } else if (option == "--alias") {
      script.alias = argv[++i];
    } else if (option == "--frequency") {
      frequency = argv[++i];
    } else if (option == "--connect-line") {
      script.connect_lines.push_back(argv[++i]);
    } else if (option == "--transcript") {
      transcript_file = argv[++i];
    } else if (option == "--port-file") {
      port_file = argv[++i];
    } else if (option == "--user") {
      user.name = argv[++i];
    } else if (option == "--password-file") {
      std::string text;
      if (!read_file(argv[++i], text)) {
        std::fprintf(stderr, "node-standin: cannot read %s\n", argv[i]);
        return 2;
      }
      user.password = text.substr(0, text.find_first_of("\r\n"));
    } else {
      usage();
      return 2;
    }
  }
  if (user.name.empty() || user.password.empty() || heard_path == nullptr) {
    usage();
    return 2;
  }
  script.users = {user};
  std::string error;
  if (!standin::read_heard_file(heard_path, script.heard, error)) {
    std::fprintf(stderr, "node-standin: %s\n", error.c_str());
    return 2;
  }
  // Port 1 is the radio port; port 2, the telnet port, lists no station and takes no unproto.
  script.ports = {{1, frequency}, {2, "", false}};

  standin::NodeStandin node(script);
  if (!node.listen()) {
    std::fprintf(stderr, "node-standin: cannot listen on 127.0.0.1: %s\n", std::strerror(errno));
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  node.on_log = [](const std::string& text) { std::printf("node: %s\n", text.c_str()); };
  node.on_frame = [](const standin::Frame& f) {
    std::string path = f.source + ">" + f.destination;
    for (std::size_t i = 0; i < f.via.size(); ++i) path += (i == 0 ? " via " : ",") + f.via[i];
    std::printf("on air: port %s UI %s: %s\n", f.port.c_str(), path.c_str(), shown(f.text).c_str());
  };
  if (transcript_file) {
    node.on_session = [transcript_file](const standin::Session& session) {
      std::ofstream(transcript_file, std::ios::binary) << session.transcript;
    };
  }
  // Arrival times of the lines, never their text: the second one is the password.
  const auto started = std::chrono::steady_clock::now();
  if (timing) {
    node.on_log = [started](const std::string& text) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
      std::printf("node: %s at %lld ms\n", text.c_str(), static_cast<long long>(ms));
    };
    node.on_line = [](std::size_t number, long long at_ms) {
      std::printf("node: line %zu at %lld ms after connect\n", number, at_ms);
    };
  }
  std::printf("node: listening on 127.0.0.1:%u\n", node.port());
  if (port_file) {
    std::FILE* out = std::fopen(port_file, "w");
    if (!out) return 1;
    std::fprintf(out, "%u\n", node.port());
    std::fclose(out);
  }
  running = &node;
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  node.serve();
  return 0;
}
