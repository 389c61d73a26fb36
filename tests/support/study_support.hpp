// Helpers for the study tests: chromosomes from short genes, SVG queries, tools on PATH.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "genome/genome.hpp"

namespace gep {

// Six genes, each given by its expressed start and padded with terminals to its full length.
inline std::string chromosome_of(const std::vector<std::string>& genes) {
    std::string chromosome;
    for (const std::string& gene : genes)
        chromosome += gene + std::string(GENE_LENGTH - gene.size(), 'a');
    return chromosome;
}

inline std::span<const char, CHROMOSOME_LENGTH> symbols_of(const std::string& chromosome) {
    return std::span<const char, CHROMOSOME_LENGTH>(chromosome.data(), CHROMOSOME_LENGTH);
}

inline bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A parsed SVG document; `well_formed()` is false when the text is not well-formed XML.
class SvgDocument {
  public:
    explicit SvgDocument(const std::string& text)
        : document_(
              xmlReadMemory(text.data(), static_cast<int>(text.size()), "picture.svg", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
              xmlFreeDoc) {}

    bool well_formed() const { return document_ != nullptr; }

    // String values of the nodes an XPath expression selects; "svg:" names SVG elements.
    std::vector<std::string> select(const std::string& expression) const {
        std::vector<std::string> values;
        if (!document_) return values;
        const std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
            xmlXPathNewContext(document_.get()), xmlXPathFreeContext);
        xmlXPathRegisterNs(context.get(), BAD_CAST "svg", BAD_CAST "http://www.w3.org/2000/svg");
        const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST expression.c_str(), context.get()), xmlXPathFreeObject);
        if (!result || !result->nodesetval) return values;
        for (int k = 0; k < result->nodesetval->nodeNr; ++k) {
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[k]);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        return values;
    }

  private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document_;
};

}  // namespace gep
