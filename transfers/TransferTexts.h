// The numbers of the texts the transfer dialogs and flows show, by name.
// The texts themselves are in resources/ChineseRes.ts and EngRes.ts.
#ifndef TOVEK_TRANSFERS_TRANSFER_TEXTS_H_
#define TOVEK_TRANSFERS_TRANSFER_TEXTS_H_

namespace tovek::text {

// The text for count: one_id when it is 1, many_id otherwise.
inline constexpr int CountText(long long count, int one_id, int many_id) {
  return count == 1 ? one_id : many_id;
}

}  // namespace tovek::text

#endif  // TOVEK_TRANSFERS_TRANSFER_TEXTS_H_
