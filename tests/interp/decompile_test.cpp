// Code back to text: the text compiles again to the same code.
#include "interp/decompile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "interp/error.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each helper pair turns text into code and code back into text, once for a bare expression and
// once for a whole line. The tests chain them as text, code, text, code and compare the two code
// vectors.
class Decompile : public ::testing::Test {
 protected:
  // Names and the open text block are global state. Resetting both keeps one test's names and
  // block state out of the codes that the next test compiles.
  void SetUp() override {
    name_reset();
    text_block_open = false;
  }
  // compile_expr may stop early at something it does not take as part of the expression, so the
  // LEX_END check makes sure the whole text was used. A failed compile is reported here and gives
  // an empty vector.
  Bytes expr_bytes(const std::string& text) {
    LexState lex;
    lex_init(lex, text.c_str());
    uint8_t out[256];
    int n = compile_expr(lex, out, 255);
    EXPECT_GT(n, 0) << text;
    EXPECT_EQ(lex_peek(lex), LEX_END) << text;
    return n > 0 ? Bytes(out, out + n) : Bytes{};
  }
  // The expression is read through the global code_ptr, which must end exactly behind the last
  // byte. Afterwards code_ptr still points into the caller's vector, so code_set has to come
  // before the next read.
  std::string expr_text(const Bytes& code) {
    code_set(code.data(), code.data(), code.data() + code.size());
    char buffer[256];
    decompile_expression(buffer);
    EXPECT_EQ(code_ptr, code.data() + code.size());
    return buffer;
  }
  Bytes line_bytes(const std::string& text) {
    uint8_t out[256];
    int n = compile_line(text.c_str(), out, 255);
    EXPECT_GT(n, 0) << text;
    return n > 0 ? Bytes(out, out + n) : Bytes{};
  }
  // Unlike expr_text, this passes the code range and the buffer size directly and sets no
  // code_ptr.
  std::string line_text(const Bytes& code) {
    char buffer[512];
    decompile_line(code.data(), code.data() + code.size(), buffer, sizeof buffer);
    return buffer;
  }
};

TEST_F(Decompile, ExpressionsRoundTrip) {
  const char* cases[] = {
      // clang-format off
      "1+2*3",          "(1+2)*3",         "1-(2-3)",          "(1-2)-3",
      "-N",             "-(1+2)",          "2**3**2",          "2**(3**2)",
      "-2**2",          "UPPER(NAME)+STR(N,5)", "DTOC(D)",     "IIF(X>1,\"A\",\"B\")",
      "A->F",           "M->X",            "CUST->NAME",       "A[2,3]+F(1)",
      ".NOT. X .AND. Y .OR. Z", "X .AND. (Y .OR. Z)", ".NOT. (A=B)", "\"it's\"+'say \"hi\"'",
      "007+1.50+.5",    "65536",           "1.+2.",            "0065536",           "123456789.25",     "SUBSTR(\"abc\",2)$\"xbc\"",
      "DATE()",         "REPLICATE(A,2)", "LEN(TRIM(A))>=3", "X==Y",             "X<>Y",
      ".T.",            "RECNO()",         "TYPE(\"X\")",      "FIELD(1)",
      // clang-format on
  };
  for (const char* text : cases) {
    Bytes code = expr_bytes(text);
    std::string back = expr_text(code);
    // Bytes are compared instead of text because several spellings share one code: REPL("-",3)
    // comes back as REPLICATE("-",3), yet both compile alike.
    EXPECT_EQ(expr_bytes(back), code) << text << " -> " << back;
  }
  // The round trip accepts any spelling that compiles to the same code. These checks pin the
  // spelling itself: upper-case names, blanks around .AND. and none around + or *.
  EXPECT_EQ(expr_text(expr_bytes("(1+2)*3")), "(1+2)*3");
  EXPECT_EQ(expr_text(expr_bytes("a .and. b")), "A .AND. B");
  EXPECT_EQ(expr_text(expr_bytes("iif(x,1,2)")), "IIF(X,1,2)");
  // A function whose code it shares with a clause word keeps its own name.
  EXPECT_EQ(expr_text(expr_bytes("REPL(\"-\",3)")), "REPLICATE(\"-\",3)");
}

// Names come back in upper case, but the text behind RUN and ON ERROR is kept as typed. Clauses
// may change places: SUM a TO b FOR c returns with FOR before TO.
TEST_F(Decompile, LinesUseTheFirstWordOfTheirCode) {
  struct Case {
    const char* source;
    const char* text;
  } cases[] = {
      {"GOTO 5", "GO 5"},
      {"RUN dir", "! dir"},
      {"STORE 1 TO a, b", "STORE 1 TO A, B"},
      {"x = y + 1", "X = Y+1"},
      {"ON ERROR DO h", "ON ERROR DO h"},
      {"SUM a TO b FOR c", "SUM A FOR C TO B"},
      {"DO WHILE .T.", "DO WHILE .T."},
      {"? 1, \"a\"", "? 1, \"a\""},
  };
  for (const Case& c : cases) {
    Bytes code = line_bytes(c.source);
    std::string text = line_text(code);
    EXPECT_EQ(text, c.text) << c.source;
  }
  // clang-format off
  for (const char* source : {"STORE 1 TO a, b", "x = y + 1", "? 1, \"a\"", "DO WHILE .T.",
                             "LOCATE FOR x > 1 WHILE y", "REPLACE a WITH 1, b WITH 2",
                             "USE cust INDEX a, b", "CLOSE ALL", "SELECT 2", "RETURN TO MASTER",
                             "@ 1, 2 SAY \"x\" PICTURE \"99\"", "DIMENSION a[2,3]",
                             "SUM a, b TO x, y FOR c NEXT 3", "REPLACE NEXT 5 a WITH 1 FOR x",
                             "LIST NEXT 2 a, b FOR c OFF", "LIST WHILE x -y", "DISPLAY FOR x (y)", "COPY TO t FIELDS a, b FOR x SDF",
                             "DO p WITH x, (x), M->y, (b->z), x+1", "CALL m WITH (x)",
                             "COPY TO t DELIMITED WITH , FOR x", "FIND ' Sm '", "FIND abc",
                             "SORT ON a/D, b, c /AC TO t NEXT 3 FOR x", "SORT TO t ON b->a FIELDS a, b WHILE y",
                             "UPDATE ON k FROM b REPLACE a WITH a + b->a, c WITH 1 RANDOM",
                             "UPDATE FROM b ON k REPLACE a WITH REPLICATE(b->a, 2)", "JOIN WITH b TO t FOR a = b->a FIELDS a, b->c"}) {
    // clang-format on
    Bytes code = line_bytes(source);
    // line_bytes has already reported the failed compile, so there is no code to turn back and the
    // other sources still get their turn.
    if (code.empty()) continue;
    // Only the code has to match; the text in between may differ from the source in case, spacing
    // or clause order.
    EXPECT_EQ(line_bytes(line_text(code)), code) << source << " -> " << line_text(code);
  }
}

TEST_F(Decompile, BrokenCodeIsRefused) {
  const uint8_t cut[] = {0xFC, 0xFB, 9, 'a'};  // text element longer than the code
  code_set(cut, cut, cut + sizeof cut);
  char buffer[256];
  EXPECT_THROW(decompile_expression(buffer), ErrorRaised);
}

}  // namespace
