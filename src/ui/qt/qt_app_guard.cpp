// SPDX-License-Identifier: MIT
// The plug-in's own Qt application: its arguments live in the same record as the application
// and outlive it, since QApplication keeps references to them.
#include "ui/qt/qt_app_guard.h"

#include <QApplication>
#include <clocale>
#include <memory>
#include <string>

namespace {

// Members are made in order and destroyed in reverse: the locale is read before Qt starts and
// put back after it has gone; argc and argv outlive the application that refers to them.
class OwnApplication {
 public:
  OwnApplication() : locale_(SavedLocale()), app_(argc_, argv_) {}
  ~OwnApplication() = default;
  OwnApplication(const OwnApplication&) = delete;
  OwnApplication& operator=(const OwnApplication&) = delete;

 private:
  struct Locale {
    std::string name;
    ~Locale() {
      if (!name.empty()) std::setlocale(LC_ALL, name.c_str());
    }
  };
  static Locale SavedLocale() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    return Locale{name != nullptr ? name : ""};
  }

  char name_[8] = "segora3";
  char* argv_[2] = {name_, nullptr};
  int argc_ = 1;
  Locale locale_;
  QApplication app_;
};

std::unique_ptr<OwnApplication>& TheApplication() {
  static std::unique_ptr<OwnApplication> application;
  return application;
}

}  // namespace

extern "C" int SegoraQtStartApplication() {
  if (QCoreApplication::instance() != nullptr) return 0;
  TheApplication() = std::make_unique<OwnApplication>();
  return 1;
}

extern "C" void SegoraQtEndApplication() {
  TheApplication().reset();
}
