#include "store/own_signature.h"

#include "store/file_names.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace murivane::store {

std::vector<BbsSignature> WithOwnSignature(std::vector<BbsSignature> list,
                                           const BbsSignature& own) {
  bool replaced = false;
  for (BbsSignature& s : list) {
    if (s.address != own.address) continue;  // all three words
    s = own;
    replaced = true;
  }
  if (!replaced) list.push_back(own);
  return list;
}

void StoreOwnSignature(DataDir& dir, const BbsSignature& own) {
  Transaction t(dir, {.write = Bit(kSignatures) | Bit(kQueue)});
  t.Begin({names::kOutSig}, {names::kSig});
  WriteRecords(
      t.Rewrite(names::kSig, kBbsSignatureSize),
      WithOwnSignature(LoadRecords<BbsSignature>(dir, names::kSig), own));
  t.Append(names::kOutSig, kBbsSignatureSize).AppendRecord(own);
  t.Commit();
}

}  // namespace murivane::store
