// Error message texts: the numbers whose meaning is fixed get the texts that
// say it, and every number raised anywhere in the sources has a text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/error_list.h"
#include "interp/messages.h"
#include "platform/cp866.h"

namespace {

// Returns the text for a number and, if asked, the flags, which are -1 for an unknown number. The
// buffer starts full of "x" so that an ending zero must come from message_text and not from memory
// that happened to be clear.
std::string text_of(int number, int* flags = nullptr) {
  char buffer[512];
  std::memset(buffer, 'x', sizeof buffer);
  int f = message_text(number, buffer);
  if (flags) *flags = f;
  return buffer;
}

// Numbers whose texts were once wrong for what raises them.
TEST(Messages, TextsSayWhatTheNumberMeans) {
  struct Case {
    int number;
    std::string_view text;
  };
  // The _cpv literals are CP866 bytes, as the messages are, so the comparison is byte for byte.
  const Case cases[] = {
      {2, "Операция прервана"_cpv},
      {102, "Файл не удается создать"_cpv},
      {103, "Ошибка позиционирования в файле"_cpv},
      {104, "Ошибка чтения файла"_cpv},
      {105, "Ошибка записи в файл"_cpv},
      {107, "Длина ключа индекса вне пределов 1..100"_cpv},
      {109, "Номер записи вне допустимых пределов"_cpv},
      {113, "Файл не открыт"_cpv},
      {114, "Диск переполнен"_cpv},
      {119, "Нет открытой базы данных"_cpv},
      {122, "Нет главного индекса"_cpv},
      {123, "Файл не является базой данных"_cpv},
      {135, "Конец файла"_cpv},
      {136, "Начало файла"_cpv},
      {144, "CONTINUE без LOCATE"_cpv},
      {146, "База данных недоступна для записи"_cpv},
      {206, "Слишком много макроподстановок в строке"_cpv},
      {219, "Недопустимый операнд команды"_cpv},
      {228, "Номер рабочей области вне пределов 1..10"_cpv},
      {237, "Неверный файл переменных"_cpv},
      {240, "Аргумент должен быть строкой"_cpv},
      {302, "Неверный тип данных"_cpv},
      {312, "Позиция вне экрана"_cpv},
      {600, "Структура базы данных не помещается в памяти"_cpv},
      {601, "Недопустимый псевдоним"_cpv},
      {602, "Поле примечаний не может быть ключом"_cpv},
      {603, "Файл примечаний не удается открыть"_cpv},
      {700, "Запись занята другим пользователем"_cpv},
      {701, "Требуется монопольное использование базы данных"_cpv},
      {903, "Неверный операнд или строка длиннее 254 символов"_cpv},
      {907, "Ошибка запроса свободного места на диске"_cpv},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.number), c.text) << c.number;
}

// Numbers 3 to 12 must carry the fatal flag and no other number up to 1000 may: 12 is fatal, 13 is
// not.
TEST(Messages, OnlyMemoryDamageIsFatal) {
  for (int n = 0; n <= 1000; ++n) {
    int flags = 0;
    text_of(n, &flags);
    // Has to come before the flag test: -1 has all bits set and would look fatal.
    if (flags == -1) continue;
    EXPECT_EQ(flags & ERROR_FLAG_FATAL, n >= 3 && n <= 12 ? ERROR_FLAG_FATAL : 0) << n;
  }
}

TEST(Messages, UnknownNumberGivesEmptyText) {
  int flags = 0;
  EXPECT_EQ(text_of(9999, &flags), "");
  EXPECT_EQ(flags, -1);
  EXPECT_EQ(text_of(-5, &flags), "");
  EXPECT_EQ(flags, -1);
}

// Scans the sources for error numbers raised or handed to a routine that
// raises them as bare numbers, bypassing the error list.
std::set<int> numbers_raised_in_sources() {
  namespace fs = std::filesystem;
  // Three steps up from this file: tests/interp, tests, then the source root.
  const fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path();
  // Group 1 takes a literal first argument, as in fail(901). Group 2 takes a literal last argument
  // of the checking routines, as in is_text(f(x), 901), allowing one level of inner parentheses. A
  // named constant matches neither, since only digits are accepted.
  const std::regex raise(R"((?:\bfail|err_raise(?:_text)?|expr_error|val_stack_fail)\(\s*(\d+)\s*[,)])"
                         R"(|(?:val_to_int_range|is_text|innermost)\((?:[^()]|\([^()]*\))*,\s*(\d+)\s*\))");
  std::set<int> found;
  for (const char* folder : {"platform", "services", "interp", "engine", "screen"}) {
    // The directory iterator throws on a folder that does not exist.
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream all;
      all << in.rdbuf();
      const std::string source = all.str();
      // The iterator refers to source and raise without copying them, so both must be named
      // objects that outlive the loop. The default-made end marks the end of the matches.
      for (std::sregex_iterator m(source.begin(), source.end(), raise), end; m != end; ++m) {
        const std::string n = (*m)[1].matched ? (*m)[1].str() : (*m)[2].str();
        found.insert(std::stoi(n));
      }
    }
  }
  return found;
}

// Errors are raised by their names in the error list, so each has a text;
// a bare number could have none.
TEST(Messages, EveryErrorIsRaisedByNameAndHasAText) {
  // ADD_FAILURE does not stop the test, so one run reports every offending number.
  for (int n : numbers_raised_in_sources()) ADD_FAILURE() << "error " << n << " raised by number";
  std::set<int> numbers;
// Expanded once for each entry of the error list. insert().second is false when the number is
// already in the set, which exposes two names sharing one number. A text may have at most 255
// bytes.
#define CHECK_ERROR(name, number, flags, text)                             \
  EXPECT_TRUE(numbers.insert(number).second) << #name " repeats a number"; \
  EXPECT_FALSE(text_of(number).empty()) << #name;                          \
  EXPECT_LE(text_of(number).size(), 255u) << #name;
  ERROR_LIST(CHECK_ERROR)
#undef CHECK_ERROR
}

}  // namespace
