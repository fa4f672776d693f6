#include "dxf/face_groups.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

#include "dxf/line.h"

namespace tessmend {

std::string_view trimmedValue(std::string_view text) {
  while (!text.empty() && isValueLineSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isValueLineSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string blockKey(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

const CornerFault* FaceGroups::faultOf(std::size_t k) const {
  for (const CornerFault& fault : faults) {
    if (static_cast<std::size_t>(fault.corner) == k) return &fault;
  }
  return nullptr;
}

EntityGroup EntityGroups::take(CodeReader& codes) {
  const int code = codes.code();
  assert(code != 0 && "a group 0 begins the next entity");
  // Extended data runs to the entity's end, whatever its groups' codes.
  if (code == 1001) extended_ = true;
  if (extended_) return EntityGroup::kExtended;
  if (code == 102) {
    // "{NAME" opens an application's groups and "}" closes them; an empty value does neither.
    const std::string_view text = trimmedValue(codes.text());
    if (!text.empty()) inApplication_ = text.front() == '{';
    return EntityGroup::kApplication;
  }
  if (inApplication_) return EntityGroup::kApplication;
  takeOwn(codes);
  return code == 67 ? EntityGroup::kSpace : EntityGroup::kOwn;
}

void EntityGroups::takeOwner(std::string_view text) {
  const std::string_view owner = trimmedValue(text);
  ownerSize_ = static_cast<unsigned char>(owner.size() < kOwnerMax ? owner.size() : kOwnerMax);
  std::memcpy(owner_, owner.data(), ownerSize_);
}

void FaceCorners::begin(std::int64_t at) {
  for (double& c : corners_) c = 0.0;
  groups_.at = at;
  groups_.insertAt = -1;
  groups_.blockFace = 0;
  groups_.present = 0;
  groups_.faults.clear();
}

void FaceCorners::replace(std::size_t k) {
  std::vector<CornerFault>& faults = groups_.faults;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    if (static_cast<std::size_t>(faults[i].corner) != k) continue;
    faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  groups_.present |= 1u << k;
}

void FaceCorners::takeNumber(std::size_t k, double value) {
  assert(k < kCornerCodeCount);
  assert(std::isfinite(value) && "the reader's own routes read whole finite numbers only");
  replace(k);
  corners_[k] = value;
}

bool FaceCorners::take(CodeReader& codes, std::size_t k) {
  assert(k < kCornerCodeCount);
  assert(cornerIndexOfCode(codes.code()) == static_cast<int>(k));
  replace(k);
  // The number is read whatever the value's length, as the conversion reads it; the text, cut
  // to the reader's bound, is wanted only for a fault.
  double value = 0.0;
  const bool whole = codes.wholeNumber(value);
  corners_[k] = value;
  if (whole && std::isfinite(value)) return true;
  CornerFault fault;
  fault.corner = static_cast<int>(k);
  fault.at = codes.at();
  fault.number = whole && !std::isnan(value);
  // A binary value is a number of its own kind, with no text to show.
  if (!codes.binary()) {
    const std::string_view text = trimmedValue(codes.text()).substr(0, CornerFault::kTextMax);
    // Cut at a NUL too, so that a finding stays printable text.
    fault.text.assign(text.substr(0, text.find('\0')));
  }
  groups_.faults.push_back(std::move(fault));
  return false;
}

Face FaceCorners::face() const {
  const double* c = corners_;
  return Face{{c[0], c[1], c[2]}, {c[3], c[4], c[5]}, {c[6], c[7], c[8]}, {c[9], c[10], c[11]}};
}

}  // namespace tessmend
