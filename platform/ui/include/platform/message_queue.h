// Per-thread message queues and message loops.
//
// A thread gets its queue the first time it calls one of these functions
// (or creates a window). Posted messages wait in the queue until the thread
// takes them with GetMessage/PeekMessage; sent messages (SendMessage from
// another thread) are handed to the window procedure while the receiving
// thread waits in GetMessage, PeekMessage or a SendMessage of its own, and
// the sender waits until the procedure returns. A thread's queue and its
// windows are destroyed when the thread ends.
//
// A loop:
//   MSG msg;
//   while (GetMessage(&msg, nullptr) > 0) DispatchMessage(&msg);
//   // msg.wParam is the code given to PostQuitMessage
#ifndef TREVALO_PLATFORM_MESSAGE_QUEUE_H_
#define TREVALO_PLATFORM_MESSAGE_QUEUE_H_

#include <cstdint>

#include "platform/ui_types.h"

namespace platform {

// A thread that has no queue: the original platform's number.
inline constexpr uint32_t ERROR_INVALID_THREAD_ID = 1444;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// The calling thread's id (the kernel's thread id), as PostThreadMessage
// takes it.
uint32_t GetCurrentThreadId();

// Makes sure the calling thread has its queue, so that other threads may
// post to it at once.
void EnsureMessageQueue();

// Posts a message to a thread's queue: false with ERROR_INVALID_THREAD_ID
// when that thread has no queue.
bool PostThreadMessage(uint32_t thread_id, UINT message, WPARAM wparam, LPARAM lparam);

// Posts a message to the queue of the window's thread; for a window of
// another process the message travels to its owner (wParam and lParam as
// plain numbers). False with ERROR_INVALID_WINDOW_HANDLE for a bad window.
bool PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Calls the window procedure on the window's thread and returns its result;
// waits until it has run. On the window's own thread the procedure is called
// directly. 0 with ERROR_INVALID_WINDOW_HANDLE for a bad window (or one
// destroyed before its thread took the message); a window of another
// process cannot be sent to (0, ERROR_NOT_SUPPORTED): post to it instead.
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Waits for the next message for the calling thread (window null: any;
// else only that window's) and takes it. Returns 1 for a message, 0 for
// WM_QUIT (msg holds it), -1 with ERROR_INVALID_WINDOW_HANDLE for a bad
// window filter.
int GetMessage(MSG* msg, HWND window);

// Like GetMessage without waiting: false when no message is there. With
// PM_NOREMOVE the message stays in the queue.
bool PeekMessage(MSG* msg, HWND window, UINT remove);

// Hands a message to its window's procedure and returns its result; thread
// messages (hwnd null) go nowhere and answer 0.
LRESULT DispatchMessage(const MSG* msg);

// Posts WM_QUIT with exit_code as wParam to the calling thread's queue.
void PostQuitMessage(int exit_code);

}  // namespace platform

#endif  // TREVALO_PLATFORM_MESSAGE_QUEUE_H_
