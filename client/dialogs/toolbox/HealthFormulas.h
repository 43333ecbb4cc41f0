#pragma once
// The health toolbox's arithmetic, apart from its pages: body-mass index, standard
// weight and its judgement, calories of a sport, basal metabolism, daily energy and the
// day's nutrients. Heights in cm, weights in kg, times in minutes. Where the pages work
// in single precision (the weight of the sport, metabolism and energy formulas, the
// energy itself) the functions take and give float, so the shown digits come out alike.
namespace health_calc {

// weight / (height / 100)².
double BodyMassIndex(int heightCm, double weightKg);
// height - 105.
int StandardWeight(int heightCm);
// "偏轻" below 18.5, "正常" below 24, "超重" below 28, else "肥胖".
const wchar_t* WeightJudgement(double index);

// The sports of the calories page, index 0 being the prompt (no sport).
constexpr int kSportCount = 12;
const wchar_t* SportName(int index);
// Calories per kilogram and 1000 minutes of the sport; 0 for the prompt or out of range.
double SportFactor(int index);
// minutes x weight x factor / 1000.
double SportCalories(int minutes, float weightKg, int sport);

// Sex 1 male, 2 female; age group 1 "18~30", 2 "31~60", 3 "60岁以上" (the choices'
// indices, 0 being the prompts). weight x a + b; 0 when a choice is missing.
float Metabolism(float weightKg, int sex, int ageGroup);

// The day's energy need by the index band: 35, 30 (of the smaller of standard weight and
// weight), 25 and 20 kcal per kg of standard weight.
float DailyEnergy(int heightCm, float weightKg);

// Grams a day for an energy need: protein 15-20 %, carbohydrate 50-60 % (4 kcal/g, taken
// as a quarter), fat 20-30 % (9 kcal/g).
struct Nutrients {
  double proteinLow, proteinHigh, carbohydrateLow, carbohydrateHigh, fatLow, fatHigh;
};
Nutrients DailyNutrients(float energy);

}  // namespace health_calc
