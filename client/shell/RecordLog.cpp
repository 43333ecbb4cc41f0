// The records read from a device, written to the log before they are uploaded (the log
// goes to the service with the next log upload).
#include <cstring>

#include "CtrelmLogger.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"

namespace {

// The models whose records carry fast-walk and effective steps.
bool LongRecords(int gixType, const MachineInfo& info) {
  // The two constants bound an inclusive numeric range, so a type given a value between them takes
  // the long layout as well. The model name is compared whole and case-sensitively, and counts
  // whatever the type is.
  return (gixType >= GIX_RX482 && gixType <= GIX_RX442) || RecordText(info.model) == "RX968EX";
}

}  // namespace

// Type and model are read from the window, not from the records, so both must already be those of
// the device these arrays came from. One choice of layout serves both lists. The counts are not
// clamped here: each must stay within its array.
void CTrelm_NewDlg::PrintDayAndHourLog(const CommhosuInfo* days, const CommhosuInfo* hours, int dayCount,
                                       int hourCount) {
  const bool longRecords = LongRecords(m_GixAllData.m_iGixType, m_MachineInfo);
  Log().Log(3, "●天数据开始打印...天数据长度=【%d】●", dayCount);
  Log().Log(3, "日期==卡路里    运动量    脂肪    步数    距离    时间    包号    朝三暮四状态    规则");
  // A null array or a count below 1 gives no rows, though the heading and the length as passed are
  // still logged.
  for (int i = 0; days && i < dayCount; ++i) {
    const CommhosuInfo& d = days[i];
    // Each layout's conversions must match its arguments in number, order and type, as a variable
    // argument list is not converted to fit. The long layout has two more, faststepnum and
    // remaineffectiveSteps, ahead of the packet number.
    if (longRecords)
      Log().Log(3, "★%s==%-8.2f       %-8.2f        %-8.2f     %-6d%-10d    %-6d    %-6d    %-6d    %-3d  %s  %s",
                RecordText(d.walkdate).c_str(), d.calorieConsumed, d.exerciseAmount, d.fatConsumed, d.stepNumber,
                d.walkDistance, d.walkTime, d.faststepnum, d.remaineffectiveSteps, d.packetNumber,
                RecordText(d.periods.zmstatus).c_str(), RecordText(d.periods.zmrule).c_str());
    else
      Log().Log(3, "★%s==%-8.2f       %-8.2f        %-8.2f     %-6d%-10d    %-8d  %-3d -%s  -%s",
                RecordText(d.walkdate).c_str(), d.calorieConsumed, d.exerciseAmount, d.fatConsumed, d.stepNumber,
                d.walkDistance, d.walkTime, d.packetNumber, RecordText(d.periods.zmstatus).c_str(),
                RecordText(d.periods.zmrule).c_str());
  }
  Log().Log(3, "●天数据打印结束●");
  Log().Log(3, "●小时数据开始打印...小时数据长度=【%d】●", hourCount);
  Log().Log(3, "日期 小时==分钟    步数    分钟    步数    分钟    步数");
  for (int i = 0; hours && i < hourCount; ++i) {
    const CommhosuInfo& h = hours[i];
    const HosuPaceBlock* b = h.paceBlocks;
    // A long row prints three pace blocks and takes the totals from the third; a short row prints
    // two and no totals. Both take the packet number from the first block.
    if (longRecords)
      Log().Log(3, "★%s %s==%-6d    %-10d%-6d    %-10d%-6d    %-10d%-6d      %-10d  %-3d", RecordText(h.walkdate).c_str(),
                RecordText(h.timeOfDay).c_str(), b[0].minutes, b[0].steps, b[1].minutes, b[1].steps, b[2].minutes,
                b[2].steps, b[2].totalMinutes, b[2].totalSteps, b[0].packetNumber);
    else
      Log().Log(3, "★%s %s==%-8d  %-6d    %-10d%-6d    %-10d", RecordText(h.walkdate).c_str(),
                RecordText(h.timeOfDay).c_str(), b[0].minutes, b[0].steps, b[1].minutes, b[1].steps, b[0].packetNumber);
  }
  Log().Log(3, "●小时数据打印结束●");
}

void CTrelm_NewDlg::PrintGloDataLog(const GloData* records, int count) {
  Log().Log(3, "●用户血糖数据开始打印...数据长度=【%d】●", count);
  Log().Log(3, "日期---血糖数据---餐前餐后质控液(0,1,3)");
  for (int i = 0; records && i < count; ++i)
    Log().Log(3, "★%s %s---%.2lf---%d", RecordText(records[i].date).c_str(), RecordText(records[i].time).c_str(),
              static_cast<double>(records[i].glucoseData), records[i].oritag);
}

// Besides logging, this sets m_aiScaleNewRecords for each user. It returns 0 only for a null
// argument, and 1 even when no user has a record.
int CTrelm_NewDlg::PrintWeightDataLog(const WeightData* records, const int* counts) {
  if (!records || !counts) {
    Log().Log(3, "@PrintWeightDataLog 传入参数为NULL");
    return 0;
  }
  Log().Log(3, "▲用户的体重数据开始打印▲");
  Log().Log(3, "时间---BMI,BMR,体重,身高,年龄,性别");
  for (int user = 0; user < kWeightUsers; ++user) {
    // Clamped to the user's own area: -1 becomes 0, and a count above kWeightRecordsPerUser stops
    // there instead of running into the next user's records.
    const int count = std::min(std::max(counts[user], 0), kWeightRecordsPerUser);
    // Areas have a fixed size, so the second user's records start at kWeightRecordsPerUser however
    // few the first one has.
    const WeightData* area = records + user * kWeightRecordsPerUser;
    // A user the service does not know keeps its records on the scale.
    const auto bound = m_mapUsers.find(user + 1);
    int fresh = 0;
    // The times are compared as text, which follows time order only while both sides share one
    // fixed-width form, largest unit first. A record at exactly the last upload time is not
    // counted.
    for (int i = 0; bound != m_mapUsers.end() && i < count; ++i)
      if (RecordText(area[i].recordtime) > RecordText(bound->second.lastuploadTime)) ++fresh;
    // Set before the empty user is skipped, so no value of an earlier read stays behind. Nothing
    // new gives -1; otherwise the division drops the fraction: 1 record gives 53 + 300 = 353, 10
    // give 538 + 300 = 838.
    m_aiScaleNewRecords[user] = fresh == 0 ? -1 : fresh * 3500 / 65 + 300;
    if (count == 0) continue;
    Log().Log(3, "用户%d的体重数据开始打印...数据条数【%d】", user + 1, count);
    for (int i = 0; i < count; ++i) {
      const WeightData& r = area[i];
      Log().Log(3, "▲%s---%.01f,%d,%.01f,%d,%d,%d", RecordText(r.recordtime).c_str(), static_cast<double>(r.BMI), r.BMR,
                static_cast<double>(r.weight), r.height, r.age, r.sex);
    }
  }
  return 1;
}

void CTrelm_NewDlg::PrintUserInfoLog(const PHUserData* users) {
  Log().Log(3, "△用户的基本信息打印△");
  // The array must hold kWeightUsers entries, as no count comes with it.
  for (int user = 0; users && user < kWeightUsers; ++user)
    Log().Log(3, "用户%d:性别--%d(1-男；0-女) 身高--%d 年龄--%d", user + 1, users[user].sex, users[user].height,
              users[user].age);
}

void CTrelm_NewDlg::LogScaleUsers() { PrintUserInfoLog(m_WeightAllData.m_Users); }

void CTrelm_NewDlg::PrintBloodDataLog(const BloodData* user1, int count1, const BloodData* user2, int count2) {
  Log().Log(3, "●用户的血压数据开始打印●");
  Log().Log(3, "日期--高压--低压--脉率值--是否心率不齐--时区--包号");
  // The header is itself a format string and must hold exactly one %d, for the count.
  auto print = [](const char* header, const BloodData* records, int count) {
    Log().Log(3, header, count);
    for (int i = 0; records && i < count; ++i) {
      const BloodData& r = records[i];
      Log().Log(3, "★%s %s---%d,%d,%d,%d,0x%X,%d", RecordText(r.date).c_str(), RecordText(r.time).c_str(), r.highblood,
                r.lowblood, r.pulserate, r.heartrate, static_cast<unsigned>(r.timeZone), r.bloodPackage);
    }
  };
  print("用户1的血压数据开始打印...数据条数【%d】", user1, count1);
  print("用户2的血压数据开始打印...数据条数【%d】", user2, count2);
}

void CTrelm_NewDlg::PrintPresDataLog(int count, const PresEveryData* records) {
  if (!records) {
    Log().Log(3, "无效指针 pArrayRecipe == NULL ");
    return;
  }
  Log().Log(3, "●处方数据开始打印...数据长度=【%d】●", count);
  Log().Log(3, "日期--处方编号--总任务数量--任务1--...--任务8--包号");
  // A count out of range prints no rows at all rather than a clamped part; the length logged above
  // still shows what came.
  if (count < 1 || count > 35) return;
  for (int i = 0; i < count; ++i) {
    const PresEveryData& r = records[i];
    // Eight states of up to seven characters and seven commas make 63, which fits with the
    // terminator; anything longer is cut short, not written past the end.
    char states[64];
    std::snprintf(states, sizeof states, "%d,%d,%d,%d,%d,%d,%d,%d", r.taskState[0], r.taskState[1], r.taskState[2],
                  r.taskState[3], r.taskState[4], r.taskState[5], r.taskState[6], r.taskState[7]);
    Log().Log(3, "★%s==%d,%d,%s,%d", RecordText(r.walkdate).c_str(), r.recipenumber, r.taskCount, states,
              r.packetNumber);
  }
}
