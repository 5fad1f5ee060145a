// The interface of the MPI module (libvavaz_mpi.so), which the engine loads only when an MPI
// launcher started it: a run started by hand never maps the MPI libraries. Plain C, so that the
// module and the engine need agree on nothing but these declarations.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// One transfer of raw bytes to or from another process.
typedef struct {
  int peer;
  int tag;
  void* data;
  size_t size;
  int send;  // 1: send data, 0: receive into it
} VavazTransfer;

// What the module asks of the engine while it waits for transfers.
typedef struct {
  // Process 0: another process reported a failure; does not return.
  void (*failure)(int code, const char* message, size_t size);
  // Other processes: the engine was asked to stop (a signal); returns 1 and fills code and message
  // then, 0 otherwise.
  int (*pendingStop)(int* code, const char** message);
} VavazWaitHooks;

// Joins the run's processes; returns 0 and fills rank and count, or an MPI error code.
int vavaz_mpi_start(int* argc, char*** argv, int* rank, int* count, VavazWaitHooks hooks);
void vavaz_mpi_end(void);
void vavaz_mpi_abort(int code);
// Posts every transfer and waits until all are done.
void vavaz_mpi_exchange(const VavazTransfer* transfers, size_t count);
// Sends process 0 a failure report and waits to be ended.
void vavaz_mpi_report_failure_and_wait(int code, const char* message, size_t size);

#ifdef __cplusplus
}
#endif
