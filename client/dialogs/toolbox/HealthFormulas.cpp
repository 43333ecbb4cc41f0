/*
 * Stateless arithmetic for the calculator pages, each result depending only on its arguments.
 * SportCalories goes through SportFactor and DailyEnergy through StandardWeight, and the result of
 * DailyEnergy is what DailyNutrients splits up. Sport, sex and age group arrive as list positions,
 * so the tables here and the order of the pages' lists must agree.
 */
#include "HealthFormulas.h"

#include <algorithm>

namespace health_calc {
namespace {

struct Sport {
  const wchar_t* name;
  double factor;
};
// A row's position is the index the page's list reports. Adding a sport means raising kSportCount
// as well.
constexpr Sport kSports[kSportCount] = {
    {L"选择运动类型", 0},  {L"骑自行车", 100}, {L"游泳", 162}, {L"爬楼梯", 117}, {L"跳绳", 198},     {L"慢走", 80},
    {L"慢跑", 135},        {L"快走", 100},     {L"快跑", 187.5}, {L"仰卧起坐", 105}, {L"开车", 20}, {L"看书", 21},
};

struct MetabolismRow {
  float a;
  float b;
};
// [sex - 1][age group - 1]
constexpr MetabolismRow kMetabolism[2][3] = {
    {{15.2f, 680}, {11.5f, 830}, {13.4f, 490}},
    {{14.6f, 450}, {8.6f, 830}, {10.4f, 600}},
};

}  // namespace

double BodyMassIndex(int heightCm, double weightKg) {
  const double metres = heightCm / 100.0;
  return weightKg / (metres * metres);
}

int StandardWeight(int heightCm) { return heightCm - 105; }

const wchar_t* WeightJudgement(double index) {
  if (index < 18.5) return L"偏轻";
  if (index < 24) return L"正常";
  if (index < 28) return L"超重";
  return L"肥胖";
}

const wchar_t* SportName(int index) { return index >= 0 && index < kSportCount ? kSports[index].name : L""; }

double SportFactor(int index) { return index > 0 && index < kSportCount ? kSports[index].factor : 0; }

// Half an hour of sport 2 at 60 kg: 30 x 60 x 162 / 1000 = 291.6.
double SportCalories(int minutes, float weightKg, int sport) {
  return minutes * static_cast<double>(weightKg) * SportFactor(sport) / 1000;
}

// For 60 kg, sex 1 and age group 1: 60 x 15.2 + 680 = 1592.
float Metabolism(float weightKg, int sex, int ageGroup) {
  if (sex < 1 || sex > 2 || ageGroup < 1 || ageGroup > 3) return 0;
  const MetabolismRow& row = kMetabolism[sex - 1][ageGroup - 1];
  return weightKg * row.a + row.b;
}

// For 170 cm and 60 kg the index is about 20.8 and the standard weight 65, so the smaller 60
// counts: 30 x 60 = 1800.
float DailyEnergy(int heightCm, float weightKg) {
  const float metres = static_cast<float>(heightCm) / 100.0f;
  const float index = weightKg / (metres * metres);
  const float standard = static_cast<float>(StandardWeight(heightCm));
  if (index < 18.5f) return 35 * standard;
  if (index < 24) return 30 * std::min(standard, weightKg);
  if (index < 28) return 25 * standard;
  return 20 * standard;
}

// An energy of 1800 gives 67.5 to 90 g of protein, 225 to 270 g of carbohydrate and 40 to 60 g of
// fat.
Nutrients DailyNutrients(float energy) {
  const double t = energy;
  return {t * 0.15 * 0.25, t * 0.2 * 0.25, t * 0.5 * 0.25, t * 0.6 * 0.25, t * 0.2 / 9, t * 0.3 / 9};
}

}  // namespace health_calc
