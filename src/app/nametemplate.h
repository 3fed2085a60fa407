#pragma once
// The third way of naming a downloaded article, beside the title and the
// file name in the address: a name template such as "{year} {author} -
// {title}", filled from the article's metadata when it is analysed. Plain
// text rules; the result is cleaned, capped and numbered like every other
// name by the caller (SanitizeFileName now, ChooseSavePath at download).
//
// Fields:
//   {title}    the article's title
//   {author}   the first author's family name (SplitPersonName)
//   {authors}  the family names of the first three authors joined by ", ",
//              followed by "等" when there are more
//   {year}     the year of publication
//   {journal}  the journal's title
//   {doi}      the DOI, each "/" replaced by "_"
// Field names are written in lower case, in braces; any other text stands
// as it is. Blanks inside a field's value are simplified.
#include <QString>

#include "app/articlemetadata.h"

// How the analysis names the files of the articles it hands to the download
// list: the save-folder dialog's three options.
enum class FileNamingMode {
    Title,            // "文章标题名称"
    AddressFileName,  // "原文件名"
    Template,         // "命名模板："
};

inline const QString kDefaultNameTemplate = QStringLiteral("{year} {author} - {title}");

// What is wrong with a template, as the dialog says it; "" when it can be
// used: "请输入命名模板！" for an empty one, "命名模板中没有字段！" for one
// without a field, "命名模板中有不认识的字段：{x}" for an unknown one.
QString NameTemplateProblem(const QString& pattern);

// The template filled from the metadata. When a field the template uses is
// not known for the article (or the template cannot be used), the result is
// "": the caller names the file after the title instead.
QString ExpandNameTemplate(const QString& pattern, const ArticleMetadata& metadata);
