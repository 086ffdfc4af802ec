#pragma once

#include <string>
#include <vector>

namespace bultera::postal_sim {

struct Commodity {
    std::string description;
    std::string hs_code;
    std::string quantity;
    std::string value;
};

// A package as the ship request gives it; values as they came on the wire.
struct PackageData {
    std::string tracking_number;  // filled in by the simulator
    std::string parcel_number;
    std::string currency;
    std::string distribution_mode;
    std::string weight_grams;
    std::string recipient_name;
    std::string recipient_address[3];
    std::string recipient_city;
    std::string recipient_state;
    std::string recipient_postal_code;
    std::string recipient_phone;
    std::string recipient_document;
    std::string sender_name;
    std::string sender_address[3];
    std::string sender_city;
    std::string sender_state;
    std::string sender_postal_code;
    std::string sender_country;
    std::vector<Commodity> commodities;
};

// A bag as the bag request gives it.
struct BagData {
    std::string number;  // filled in by the simulator
    std::string shipping_number;
    std::string seal;
    std::string service_subclass;
    std::string country_of_origin;
    std::string bag_content;  // "0": dangerous goods
    std::string weight_empty_grams;
    std::vector<std::string> packages;
};

// A dispatch as the dispatch request gives it.
struct DispatchData {
    std::string number;          // filled in by the simulator
    std::string departure_date;  // yyyyMMdd
    std::string departure_time;  // hhnn
    std::string airline;
    std::string flight;
    std::string airport_departure;
    std::string airport_transshipment;
    std::string airport_offloading;
    std::vector<std::string> bags;
};

// The documents, each a PDF file. Every page says that it was made by the
// simulator and has no postal value.
std::string PackageLabelPdf(const PackageData& p);       // one page, 100 x 150 mm
std::string ReturnLabelPdf(const PackageData& p);        // CN 15, one page
std::string BagLabelsPdf(const BagData& b, int copies);  // one page per label
std::string BagManifestPdf(const BagData& b);            // A4, as many pages as the list needs
std::string Cn38Pdf(const DispatchData& d);              // A4 landscape, likewise

}  // namespace bultera::postal_sim
