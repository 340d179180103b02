#include "store/own_signature.h"

#include "store/file_names.h"

namespace murivane::store {

std::vector<BbsSignature> StoreOwnSignature(DataDir& dir,
                                            const BbsSignature& own) {
  OpenResult held =
      dir.OpenShared(names::kSig, kBbsSignatureSize, OpenKind::kOpenOrCreate);
  std::vector<BbsSignature> list = held.file.ReadAll<BbsSignature>();
  bool replaced = false;
  for (BbsSignature& s : list) {
    if (s.address != own.address) continue;  // all three words
    s = own;
    replaced = true;
  }
  if (!replaced) list.push_back(own);
  SharedFile temp = dir.CreateTemp(kBbsSignatureSize);
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::uint8_t buf[kBbsSignatureSize] = {};
    Encode(list[i], buf);
    temp.WriteRecord(i, buf);
  }
  dir.CommitTemp(temp, names::kSig, &held.file);
  return list;
}

void QueueOwnSignature(DataDir& dir, const BbsSignature& own) {
  dir.OpenShared(names::kOutSig, kBbsSignatureSize,
                 OpenKind::kOpenElseCreateEachTry)
      .file.AppendRecord(own);
}

}  // namespace murivane::store
