/*
 * Stores each file's line under up to two text keys, one for its identity if known and one for its
 * folder and name or else its normalised path, and answers a look-up with the smallest line found
 * under the same keys.
 */
#include "check/file_index.h"

#include <string>
#include <utility>

namespace tessmend {
namespace {

// The colon keeps device 1, number 23 apart from device 12, number 3.
std::string identityKey(const FileIdentity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.number);
}

// A folder's identity and a name in it; the name may hold any byte, so it stands last.
std::string placeKey(const NamedFile& file) {
  return identityKey(file.folder) + "/" + file.name;
}

void keep(std::unordered_map<std::string, std::int64_t>& map, std::string key, std::int64_t line) {
  map.emplace(std::move(key), line);  // the first pair's line stays
}

std::int64_t earlier(const std::unordered_map<std::string, std::int64_t>& map,
                     const std::string& key, std::int64_t best) {
  const auto found = map.find(key);
  if (found == map.end()) return best;
  // A best of 0 means no match yet, so a stored line must not be 0; best 7 and stored 3 give 3.
  return best == 0 || found->second < best ? found->second : best;
}

}  // namespace

void FileIndex::add(const NamedFile& file, std::int64_t line) {
  if (file.known) keep(identities_, identityKey(file.identity), line);
  // A placed file gets no path key, so find() must choose its map by this same test.
  if (file.placed) {
    keep(places_, placeKey(file), line);
  } else if (!file.normal.empty()) {
    keep(normals_, file.normal, line);
  }
}

std::int64_t FileIndex::find(const NamedFile& file) const {
  std::int64_t best = 0;
  if (file.known) best = earlier(identities_, identityKey(file.identity), best);
  if (file.placed) {
    best = earlier(places_, placeKey(file), best);
  } else if (!file.normal.empty()) {
    best = earlier(normals_, file.normal, best);
  }
  return best;
}

}  // namespace tessmend
