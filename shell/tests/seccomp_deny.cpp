// Runs a program with IPv4 and IPv6 sockets refused (EAFNOSUPPORT), as in a
// sandbox that allows only local sockets. The window tests use it to fail
// the program's start.
//
//   seccomp_deny PROGRAM [ARGUMENTS...]
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

constexpr sock_filter stmt(unsigned short code, unsigned k) {
  return sock_filter{code, 0, 0, k};
}
constexpr sock_filter jump(unsigned short code, unsigned k, unsigned char yes,
                           unsigned char no) {
  return sock_filter{code, yes, no, k};
}

// The low half of the first argument (little-endian machines only).
constexpr unsigned kArg0 = offsetof(seccomp_data, args);
constexpr unsigned kAllow = SECCOMP_RET_ALLOW;
constexpr unsigned fail_with(int err) {
  return SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA);
}

// A call of another architecture's numbering is let through: the program
// under test never makes one.
std::vector<sock_filter> deny_inet() {
  return {stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
          jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
          stmt(BPF_RET | BPF_K, kAllow),
          stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 0),
          stmt(BPF_RET | BPF_K, kAllow),
          stmt(BPF_LD | BPF_W | BPF_ABS, kArg0),
          jump(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 2, 0),
          jump(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 1, 0),
          stmt(BPF_RET | BPF_K, kAllow),
          stmt(BPF_RET | BPF_K, fail_with(EAFNOSUPPORT))};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  std::vector<sock_filter> filter = deny_inet();
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("seccomp_deny: installing the filter");
    return 2;
  }
  execvp(argv[1], argv + 1);
  std::perror("seccomp_deny: starting the program");
  return 2;
}
