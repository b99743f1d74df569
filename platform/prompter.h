// Questions for the learner. Model code asks through this interface; the
// window answers with its dialogs, kivrel-cli from its options, tests from a
// script of answers.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kivrel {

// kOther stands for any answer that is neither of the offered buttons (a
// dialog closed some other way).
enum class PromptAnswer { kYes, kNo, kCancel, kOther };

class Prompter {
 public:
  virtual ~Prompter() = default;

  // A question with Yes and No (and Cancel when withCancel), No the default,
  // the information icon.
  virtual PromptAnswer AskYesNo(const std::string& caption, const std::string& message, bool withCancel) = 0;

  // Text entry with OK and Cancel; nothing when cancelled.
  virtual std::optional<std::string> AskText(const std::string& caption, const std::string& message,
                                             const std::string& initial) = 0;
};

// Answers from a script, in order, and remembers what was asked. A question
// beyond the script is answered kCancel (or no text) and counted as
// unexpected, so a test sees questions it did not plan for.
class ScriptedPrompter : public Prompter {
 public:
  struct Question {
    std::string caption, message;
  };

  ScriptedPrompter() = default;
  explicit ScriptedPrompter(std::deque<PromptAnswer> answers) : m_answers(std::move(answers)) {}

  void AddAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
  void AddText(std::optional<std::string> text) { m_texts.push_back(std::move(text)); }

  PromptAnswer AskYesNo(const std::string& caption, const std::string& message, bool /*withCancel*/) override {
    m_asked.push_back({caption, message});
    if (m_answers.empty()) {
      ++m_unexpected;
      return PromptAnswer::kCancel;
    }
    const PromptAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }

  std::optional<std::string> AskText(const std::string& caption, const std::string& message,
                                     const std::string& /*initial*/) override {
    m_asked.push_back({caption, message});
    if (m_texts.empty()) {
      ++m_unexpected;
      return std::nullopt;
    }
    std::optional<std::string> text = m_texts.front();
    m_texts.pop_front();
    return text;
  }

  const std::vector<Question>& Asked() const { return m_asked; }
  int Unexpected() const { return m_unexpected; }

 private:
  std::deque<PromptAnswer> m_answers;
  std::deque<std::optional<std::string>> m_texts;
  std::vector<Question> m_asked;
  int m_unexpected = 0;
};

}  // namespace kivrel
