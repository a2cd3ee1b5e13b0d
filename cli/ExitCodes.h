// Exit codes of tovek-cli; scripts rely on them.
#ifndef TOVEK_CLI_EXIT_CODES_H_
#define TOVEK_CLI_EXIT_CODES_H_

namespace tovek {

inline constexpr int kExitDone = 0;
inline constexpr int kExitSomeFailed = 1;  // the other items were done
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCannotOpen = 3;  // cannot open or unlock the disk

}  // namespace tovek

#endif  // TOVEK_CLI_EXIT_CODES_H_
