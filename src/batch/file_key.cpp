/*
 * Turns a NamedFile into text keys; the leading '=', '/' or '~' keeps an identity, a place in a
 * folder and a normalised path from matching each other.
 */
#include "batch/file_key.h"

namespace tessmend {
namespace {

std::string identityText(char kind, const FileIdentity& identity) {
  return kind + std::to_string(identity.device) + ":" + std::to_string(identity.number);
}

}  // namespace

PathKeys keysOfFile(const NamedFile& file) {
  PathKeys keys;
  if (file.known && file.inPlace) keys.identity = identityText('=', file.identity);
  keys.place = file.placed ? identityText('/', file.folder) + "/" + file.name : "~" + file.normal;
  return keys;
}

}  // namespace tessmend
