#pragma once
#include <gtk/gtk.h>

#include "core/platform.h"

namespace velarto::linux_backend {

// The native open dialog (GtkFileChooserNative, a portal where one exists).
class GtkDialogService final : public DialogService {
 public:
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void open(const DialogOptions& options, std::function<void(Result<Json>)> done) override;

 private:
  GtkWindow* parent_ = nullptr;
};

}  // namespace velarto::linux_backend
