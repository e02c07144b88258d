#pragma once
#include "core/platform.h"

namespace velarto::linux_backend {

// Documents is the XDG user folder DOCUMENTS, else ~/Documents.
class XdgKnownFolders final : public KnownFolders {
 public:
  Result<std::filesystem::path> documents() override;
};

}  // namespace velarto::linux_backend
