/*
 * Implements argument reading, operation dispatch and scripted dialog answers. Every CallArgs
 * getter goes through find_arg(), so a missing key, a non-object argument value and a value of the
 * wrong type all read as absent. Service::call() searches its operation table by name in order.
 * DialogAnswers::parse() turns a JSON array into a queue that next() drains from the front.
 */
#include "desktop/service.h"

#include <utility>

namespace framora::desktop {
namespace {

// The argument `key` of `args`, or null when `args` is no object or lacks it.
const Json* find_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> CallArgs::text(std::string_view key) const {
  const Json* arg = find_arg(args_, key);
  if (arg == nullptr || !arg->is_string()) return std::nullopt;
  return arg->get<std::string>();
}

std::optional<std::int64_t> CallArgs::whole(std::string_view key) const {
  const Json* arg = find_arg(args_, key);
  // Only a value held as an integer passes, so a whole number stored as floating point reads as
  // absent.
  if (arg == nullptr || !arg->is_number_integer()) return std::nullopt;
  return arg->get<std::int64_t>();
}

bool CallArgs::flag(std::string_view key) const {
  const Json* arg = find_arg(args_, key);
  // Absent, non-boolean and false all give false, so a caller cannot tell them apart.
  return arg != nullptr && arg->is_boolean() && arg->get<bool>();
}

Json CallArgs::value(std::string_view key) const {
  const Json* arg = find_arg(args_, key);
  return arg != nullptr ? *arg : Json(nullptr);
}

Service::Service(std::string_view name, std::vector<Operation> operations)
    : name_(name), operations_(std::move(operations)) {}

std::vector<std::string_view> Service::operation_names() const {
  std::vector<std::string_view> names;
  names.reserve(operations_.size());
  for (const Operation& operation : operations_) names.push_back(operation.name);
  return names;
}

void Service::call(ServiceHost& host, std::string_view operation, const Json& args,
                   CallReply reply) const {
  for (const Operation& entry : operations_) {
    // The first entry with the name wins, and the reply is handed over, so it is not sent again
    // below.
    if (entry.name == operation) return entry.run(host, CallArgs(args), std::move(reply));
  }
  reply(fail(std::string(name_) + " has no operation " + std::string(operation)));
}

Result<DialogAnswers> DialogAnswers::parse(std::string_view json_text) {
  // Parsing without exceptions gives a discarded value on bad text, which is no array, so
  // malformed JSON and a non-array both get this message.
  const Json list = Json::parse(json_text, nullptr, false);
  if (!list.is_array()) return fail("dialog answers must be a JSON array");
  DialogAnswers answers;
  for (const Json& entry : list) {
    // A null stands for a cancelled dialog.
    if (entry.is_null()) {
      answers.answers_.emplace_back(std::nullopt);
    } else if (entry.is_string()) {
      answers.answers_.emplace_back(entry.get<std::string>());
    } else {
      // One bad entry fails the whole parse, and no partial list is returned.
      return fail("dialog answers must be texts or null");
    }
  }
  return answers;
}

// An empty outer optional means the script is used up; an empty inner one means a cancelled
// dialog.
std::optional<std::optional<std::string>> DialogAnswers::next() {
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace framora::desktop
