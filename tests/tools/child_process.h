// The second process of a two-process test: a forked child that talks to its
// parent over two pipes and never outlives it. The child ends when the
// parent dies or closes its end (a failed test returns early), and the
// parent's object kills and reaps a child that is still running.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

struct ChildProcess {
  pid_t pid = -1;
  bool reaped = false;
  int to_child[2] = {-1, -1};
  int to_parent[2] = {-1, -1};

  // Forks; true in the child, false in the parent.
  bool start() {
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return false;
    std::fflush(nullptr);
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(120);  // the parent ended before the line above
      ::close(to_child[1]);
      ::close(to_parent[0]);
      to_child[1] = to_parent[0] = -1;
      return true;
    }
    ::close(to_child[0]);
    ::close(to_parent[1]);
    to_child[0] = to_parent[1] = -1;
    return false;
  }
  bool in_child() const { return pid == 0; }

  // One byte to the other side.
  void send(char c) { (void)!write(in_child() ? to_parent[1] : to_child[1], &c, 1); }
  // One byte from the other side; 0 when it is gone. A child whose parent
  // is gone ends here.
  char receive() {
    char c = 0;
    if (read(in_child() ? to_child[0] : to_parent[0], &c, 1) == 1) return c;
    if (in_child()) _exit(121);
    return 0;
  }

  // Parent: the child's exit code, or -1 when a signal ended it.
  int wait() {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~ChildProcess() {
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]})
      if (fd >= 0) ::close(fd);
    if (pid > 0 && !reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};
