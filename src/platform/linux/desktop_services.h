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

// Opens addresses and paths with the desktop's default handlers.
class GioOpenerService final : public OpenerService {
 public:
  void open_url(const std::string& url, std::function<void(Result<void>)> done) override;
  void open_path(const std::string& path, std::function<void(Result<void>)> done) override;
  void reveal_item(const std::string& path, std::function<void(Result<void>)> done) override;
};

// The access key in the Secret Service.
class SecretCredentialStore final : public CredentialStore {
 public:
  void read(std::function<void(Result<std::optional<std::string>>)> done) override;
  void write(const std::string& secret, std::function<void(Result<void>)> done) override;
  void remove(std::function<void(Result<void>)> done) override;
};

}  // namespace velarto::linux_backend
