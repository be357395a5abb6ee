// A static file server for the container's apt repository: answers each GET on 127.0.0.1:PORT
// with the file under ROOT, or 404, one connection at a time, and closes every connection after
// its answer, as HTTP/1.1 allows. Paths with ".." are refused, after their escapes are decoded.
// It runs until it is killed.
// usage: http-files ROOT PORT

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// A path with its %XX escapes decoded, as apt escapes a file name's "+" and "%" (apt's own cache
// names an epoch's ":" "%3a"); empty where an escape is not two hexadecimal digits, or is NUL.
std::string decoded(const std::string& path) {
  std::string plain;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      plain += path[i];
      continue;
    }
    const std::string digits = path.substr(i + 1, 2);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 16);
    if (digits.size() != 2 || *end != '\0' || value == 0 ||
        !std::isxdigit(static_cast<unsigned char>(digits[0])))
      return "";
    plain += static_cast<char>(value);
    i += 2;
  }
  return plain;
}

// The path of the request line "GET /path HTTP/1.1", decoded and without a query; empty for any
// other.
std::string requested(const std::string& head, bool& head_only) {
  const std::size_t space = head.find(' ');
  const std::string method = head.substr(0, space);
  head_only = method == "HEAD";
  if ((method != "GET" && !head_only) || space == std::string::npos) return "";
  const std::size_t end = head.find_first_of(" ?\r", space + 1);
  return decoded(head.substr(space + 1, end - space - 1));
}

void answer(int client, const std::string& root) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  bool head_only = false;
  const std::string path = requested(head, head_only);
  struct stat st {};
  const int file = path.empty() || path[0] != '/' || path.find("..") != std::string::npos
                       ? -1
                       : open((root + path).c_str(), O_RDONLY);
  if (file < 0 || fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (file >= 0) close(file);
    const char kMissing[] =
        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send_all(client, kMissing, sizeof kMissing - 1);
    return;
  }
  const std::string status = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(st.st_size) +
                             "\r\nConnection: close\r\n\r\n";
  bool fine = send_all(client, status.data(), status.size());
  for (ssize_t got = 0; fine && !head_only && (got = read(file, buffer, sizeof buffer)) > 0;) {
    fine = send_all(client, buffer, static_cast<std::size_t>(got));
  }
  close(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: http-files ROOT PORT\n");
    return 2;
  }
  const std::string root = argv[1];
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(server, 16) != 0) {
    std::perror("http-files");
    return 1;
  }
  for (;;) {
    const int client = accept(server, nullptr, nullptr);
    if (client < 0) continue;
    answer(client, root);
    shutdown(client, SHUT_WR);
    close(client);
  }
}
