#pragma once
// The running application as the command tests see it: events recorded,
// async bodies run inline, dialogs answered from fields (a person's clicks
// are the one thing a test cannot make), other readers started as a
// stand-in program.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "commands/host_services.hpp"
#include "process/spawn.hpp"

namespace pm::testing {

class FakeHost : public HostServices {
 public:
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(lock_);
    events_.push_back(event);
    payloads_.push_back(payload);
    changed_.notify_all();
  }
  void run_async(std::function<void()> task) override { task(); }
  void run_dialog(std::function<void()> task) override { task(); }

  Result<void> spawn_instance(const std::string& arg) override {
    spawned.push_back(arg);
    if (stand_in.empty()) return {};
    return spawn_detached(stand_in, arg);
  }
  Result<void> open_print_window(const std::string& init_script) override {
    print_scripts.push_back(init_script);
    return {};
  }
  Result<void> export_pdf(const std::string& window, const std::string& path, const PdfExport& job) override {
    pdf_exports.push_back({window, path, job});
    if (!pdf_failure.empty()) return fail(pdf_failure);
    return {};
  }
  std::optional<std::string> save_dialog(const std::string& proposed_name, const std::string& folder,
                                         const std::vector<FileTypeFilter>& filters) override {
    proposed_names.push_back(proposed_name);
    save_folders.push_back(folder);
    save_filters = filters;
    return save_answer;
  }
  int message_box(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                  int default_button, const std::string& group) override {
    boxes.push_back({title, text, buttons, default_button, group});
    return button_answer;
  }
  Result<void> open_uri(const std::string& uri) override {
    opened_uris.push_back(uri);
    return {};
  }

  std::vector<std::string> events() const {
    std::lock_guard lock(lock_);
    return events_;
  }
  std::size_t count(const std::string& event) const {
    std::lock_guard lock(lock_);
    return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event));
  }
  // The payloads of every emission of `event`, in order.
  std::vector<nlohmann::ordered_json> payloads(const std::string& event) const {
    std::lock_guard lock(lock_);
    std::vector<nlohmann::ordered_json> out;
    for (std::size_t i = 0; i < events_.size(); ++i) {
      if (events_[i] == event) out.push_back(payloads_[i]);
    }
    return out;
  }
  void clear_events() {
    std::lock_guard lock(lock_);
    events_.clear();
    payloads_.clear();
  }
  // Waits until `event` has been emitted at least `n` times; false on timeout.
  bool wait_for(const std::string& event, std::size_t n = 1,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] {
      return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event)) >= n;
    });
  }

  std::filesystem::path stand_in;  // empty: record spawns without starting anything
  std::vector<std::string> spawned;
  std::vector<std::string> print_scripts;
  struct PdfCall {
    std::string window;
    std::string path;
    PdfExport job;
  };
  std::vector<PdfCall> pdf_exports;
  std::string pdf_failure;
  std::optional<std::string> save_answer;
  std::vector<std::string> proposed_names;
  std::vector<std::string> save_folders;
  std::vector<FileTypeFilter> save_filters;
  int button_answer = -1;
  struct Box {
    std::string title, text;
    std::vector<std::string> buttons;
    int default_button = 0;
    std::string group;
  };
  std::vector<Box> boxes;
  std::vector<std::string> opened_uris;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<nlohmann::ordered_json> payloads_;
};

// The same with async bodies on a real worker pool and dialog bodies on
// threads of their own, as the shell runs them.
class PoolHost : public FakeHost {
 public:
  void run_async(std::function<void()> task) override { pool_.submit(std::move(task)); }
  void run_dialog(std::function<void()> task) override { dialog_pool_.submit(std::move(task)); }

 private:
  WorkerPool pool_{4};
  WorkerPool dialog_pool_{8};
};

}  // namespace pm::testing
